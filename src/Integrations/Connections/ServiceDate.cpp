#include "ServiceDate.h"

#include "Json.h"

#include <QRegularExpression>

namespace ovra::serviceDate {
namespace {

[[noreturn]] void decodeFailure(const QString& key, const QString& text)
{
    throw DecodeError(key, QStringLiteral("Cannot decode date: ") + text);
}

} // namespace

std::optional<QDateTime> parseDateTime(const QString& text)
{
    return parseLocalDateTime(text, {});
}

std::optional<QDateTime> parseLocalDateTime(const QString& text, const QTimeZone& floatingZone)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?([Zz]|[+-]\d{2}:?\d{2})?$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Milliseconds are what QDateTime keeps: the first three digits of the fraction.
    const QString fraction = m.captured(7);
    const int millis = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("00")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), millis);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        if (!floatingZone.isValid())
            return std::nullopt;
        const QDateTime local(date, time, floatingZone);
        return local.isValid() ? std::optional<QDateTime>(local.toUTC()) : std::nullopt;
    }
    int offset = 0;
    if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) != 0) {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.right(2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    return QDateTime(date, time, QTimeZone::utc()).addSecs(-offset);
}

std::optional<QDateTime> parse(const QString& text, const QTimeZone& dayZone)
{
    if (auto t = parseDateTime(text))
        return t;
    if (const auto day = json::parseDateOnly(text))
        return day->startOfDay(dayZone).toUTC();
    return std::nullopt;
}

QDateTime require(const QJsonObject& o, const QString& key, const QTimeZone& dayZone)
{
    const QString text = json::requireString(o, key);
    if (const auto t = parse(text, dayZone))
        return *t;
    decodeFailure(key, text);
}

std::optional<QDateTime> optional(const QJsonObject& o, const QString& key,
                                  const QTimeZone& dayZone)
{
    const std::optional<QString> text = json::optionalString(o, key);
    if (!text)
        return std::nullopt;
    if (const auto t = parse(*text, dayZone))
        return t;
    decodeFailure(key, *text);
}

} // namespace ovra::serviceDate
