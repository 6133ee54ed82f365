#include "ApiResponse.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ovra::server {

namespace {
QJsonValue textOrNull(const QString& s)
{
    return s.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s);
}
} // namespace

ApiResponse ApiResponse::json(int status, const QJsonValue& value)
{
    ApiResponse r;
    r.status = status;
    if (value.isArray())
        r.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else
        r.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return r;
}

ApiResponse ApiResponse::empty(int status)
{
    ApiResponse r;
    r.status = status;
    r.contentType.clear();
    return r;
}

ApiResponse ApiResponse::text(int status, const QString& text)
{
    ApiResponse r;
    r.status = status;
    r.body = text.toUtf8();
    r.contentType = "text/plain; charset=utf-8";
    return r;
}

ApiResponse ApiResponse::authError(int status, const QString& errorCode, const QString& message)
{
    return json(status, QJsonObject{{"code", status},
                                    {"error_code", errorCode},
                                    {"msg", message},
                                    {"error", errorCode},
                                    {"error_description", message}});
}

ApiResponse ApiResponse::restError(int status, const QString& code, const QString& message,
                                   const QString& details, const QString& hint)
{
    return json(status, QJsonObject{{"code", code},
                                    {"message", message},
                                    {"details", textOrNull(details)},
                                    {"hint", textOrNull(hint)}});
}

ApiResponse ApiResponse::functionError(int status, const QString& message, const QString& code)
{
    QJsonObject error{{"message", message}};
    if (!code.isEmpty())
        error.insert("code", code);
    return json(status, QJsonObject{{"error", error}});
}

ApiResponse ApiResponse::plainError(int status, const QString& message)
{
    return json(status, QJsonObject{{"error", message}});
}

} // namespace ovra::server
