#include "GraphDate.h"

#include "Json.h"
#include "ServiceDate.h"

#include <QRegularExpression>

namespace ovra::graphDate {
namespace {

[[noreturn]] void decodeFailure(const QString& key, const QString& text)
{
    throw DecodeError(key, QStringLiteral("Cannot decode date: ") + text);
}

} // namespace

std::optional<QDateTime> parseWallClock(const QString& text, const QTimeZone& zone)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d{7})$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                     m.captured(7).left(3).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, zone).toUTC();
}

std::optional<QDateTime> parse(const QString& text)
{
    // Graph's record time stamps are instants: a bare day among them is one in UTC.
    if (auto t = serviceDate::parse(text, QTimeZone::utc()))
        return t;
    return parseWallClock(text, QTimeZone::utc());
}

QDateTime require(const QJsonObject& o, const QString& key)
{
    const QString text = json::requireString(o, key);
    if (const auto t = parse(text))
        return *t;
    decodeFailure(key, text);
}

std::optional<QDateTime> optional(const QJsonObject& o, const QString& key)
{
    const std::optional<QString> text = json::optionalString(o, key);
    if (!text)
        return std::nullopt;
    if (const auto t = parse(*text))
        return t;
    decodeFailure(key, *text);
}

} // namespace ovra::graphDate
