#include "CloudTimestamp.h"

#include "Json.h"

namespace ovra::cloudTimestamp {
namespace {

QDateTime parse(const QString& text, const QString& key)
{
    // A time without a zone is the back end's UTC.
    auto t = json::parseTimestamp(text);
    if (!t)
        t = json::parseTimestamp(text + QLatin1Char('Z'));
    if (!t)
        throw DecodeError(key, QStringLiteral("not a timestamp"));
    return *t;
}

} // namespace

QString write(const QDateTime& t)
{
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

QDateTime require(const QJsonObject& row, const QString& key)
{
    return parse(json::requireString(row, key), key);
}

std::optional<QDateTime> optional(const QJsonObject& row, const QString& key)
{
    const auto text = json::optionalString(row, key);
    if (!text)
        return std::nullopt;
    return parse(*text, key);
}

} // namespace ovra::cloudTimestamp
