#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

namespace ovra::server {

class BodyPieces;

/// One HTTP answer, built by the services and written by OvraServer.
struct ApiResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    /// What follows `body`, made as the client takes it; none when `body` is whole.
    std::shared_ptr<BodyPieces> rest;

    static ApiResponse json(int status, const QJsonValue& value);
    static ApiResponse empty(int status);
    static ApiResponse text(int status, const QString& text);
    /// Auth answers carry both error shapes in use: {code, error_code, msg} and
    /// {error, error_description}.
    static ApiResponse authError(int status, const QString& errorCode, const QString& message);
    /// Table answers: {code, message, details, hint}.
    static ApiResponse restError(int status, const QString& code, const QString& message,
                                 const QString& details = {}, const QString& hint = {});
    /// Chat-completions style answers: {"error": {"message": ...}}, with "code" when given.
    static ApiResponse functionError(int status, const QString& message, const QString& code = {});
    /// The OAuth functions' error shape: {"error": "..."}.
    static ApiResponse plainError(int status, const QString& message);
};

} // namespace ovra::server
