#include "IsoDate.h"

#include "Json.h"

namespace ovra::isodate {
namespace {

QDateTime parse(const QString& text, const QString& key)
{
    const std::optional<QDateTime> date = json::parseTimestamp(text);
    if (!date)
        throw DecodeError(key, QStringLiteral("not an ISO 8601 date"));
    return *date;
}

} // namespace

QDateTime require(const QJsonObject& o, const QString& key)
{
    return parse(json::requireString(o, key), key);
}

std::optional<QDateTime> optional(const QJsonObject& o, const QString& key)
{
    const std::optional<QString> text = json::optionalString(o, key);
    return text ? std::optional(parse(*text, key)) : std::nullopt;
}

void put(QJsonObject& o, const QString& key, const std::optional<QDateTime>& value)
{
    if (value)
        o.insert(key, json::toIso8601(*value));
}

} // namespace ovra::isodate
