#pragma once

#include "Json.h"

#include <QJsonObject>
#include <QList>
#include <optional>

/// Nested records and lists in the services' JSON replies.
namespace ovra::serviceReply {

/// An optional nested record: missing or null gives none, another type fails the reply.
template <typename T, typename F>
std::optional<T> optionalRecord(const QJsonObject& o, const QString& key, F decode)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isObject())
        throw DecodeError(key, QStringLiteral("not an object"));
    try {
        return decode(v.toObject());
    } catch (const DecodeError& e) {
        throw DecodeError(e.path.isEmpty() ? key : key + QLatin1Char('.') + e.path, e.message);
    }
}

/// An optional list of records.
template <typename T, typename F>
std::optional<QList<T>> optionalList(const QJsonObject& o, const QString& key, F decode)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isArray())
        throw DecodeError(key, QStringLiteral("not an array"));
    try {
        return json::decodeArray<T>(v.toArray(), decode);
    } catch (const DecodeError& e) {
        throw DecodeError(key + e.path, e.message);
    }
}

/// A required nested record.
template <typename T, typename F>
T requireRecord(const QJsonObject& o, const QString& key, F decode)
{
    const auto record = optionalRecord<T>(o, key, decode);
    if (!record)
        throw DecodeError(key, QStringLiteral("missing"));
    return *record;
}

} // namespace ovra::serviceReply
