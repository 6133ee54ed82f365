#pragma once

#include "Json.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <optional>

/// The decoding rules every Notion reply shares.
namespace ovra::notionReply {

/// A record time stamp: RFC 3339 with or without a fraction, or a bare day (midnight UTC);
/// any other text throws DecodeError ("Cannot decode date: <text>").
std::optional<QDateTime> optionalTime(const QJsonObject& o, const QString& key);

/// The object of a reply body; DecodeError when it is not one.
QJsonObject object(const QByteArray& body);

/// The required "results" list of a list reply.
template <typename T, typename F> QList<T> results(const QJsonObject& envelope, F decode)
{
    const QJsonArray list = json::requireArray(envelope, QStringLiteral("results"));
    try {
        return json::decodeArray<T>(list, decode);
    } catch (const DecodeError& e) {
        throw DecodeError(QStringLiteral("results") + e.path, e.message);
    }
}

} // namespace ovra::notionReply
