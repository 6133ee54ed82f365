#include "TodoistDue.h"

#include "Json.h"
#include "ServiceDate.h"

namespace ovra {

std::optional<QDateTime> TodoistDue::moment(const QTimeZone& zone) const
{
    // Once a time is given, the day alone does not stand in for it.
    if (datetime)
        return serviceDate::parseLocalDateTime(*datetime, zone);
    if (date) {
        if (const auto day = json::parseDateOnly(*date))
            return day->startOfDay(zone).toUTC();
    }
    return std::nullopt;
}

TodoistDue TodoistDue::fromJson(const QJsonObject& o)
{
    using json::optionalString;
    TodoistDue d;
    d.date = optionalString(o, QStringLiteral("date"));
    d.datetime = optionalString(o, QStringLiteral("datetime"));
    d.string = optionalString(o, QStringLiteral("string"));
    d.timezone = optionalString(o, QStringLiteral("timezone"));
    d.isRecurring = json::requireBool(o, QStringLiteral("is_recurring"));
    return d;
}

QJsonObject TodoistDue::toJson() const
{
    QJsonObject o;
    json::putOptional(o, QStringLiteral("date"), date);
    json::putOptional(o, QStringLiteral("datetime"), datetime);
    json::putOptional(o, QStringLiteral("string"), string);
    json::putOptional(o, QStringLiteral("timezone"), timezone);
    o.insert(QStringLiteral("is_recurring"), isRecurring);
    return o;
}

} // namespace ovra
