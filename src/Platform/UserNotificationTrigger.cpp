#include "UserNotificationTrigger.h"

#include "Clock.h"
#include "Json.h"

#include <array>

namespace ovra {
namespace {

enum Field
{
    Year,
    Month,
    Day,
    Hour,
    Minute,
    Second,
    FieldCount,
};

using Fields = std::array<std::optional<int>, FieldCount>;

Fields fieldsOf(const UserNotificationTrigger::DateComponents& c)
{
    return {c.year, c.month, c.day, c.hour, c.minute, c.second};
}

const char* const kFieldNames[FieldCount] = {"year", "month", "day", "hour", "minute", "second"};
constexpr int kFieldFirst[FieldCount] = {1, 1, 1, 0, 0, 0};
constexpr int kFieldLast[FieldCount] = {9999, 12, 31, 23, 59, 59};

// A leap day recurs within eight years (2096 to 2104 skips 2100).
constexpr int kSearchDays = 8 * 366;

struct Range
{
    int first;
    int last;
};

class Matcher
{
public:
    explicit Matcher(const Fields& fields) : m_fields(fields)
    {
        for (int f = 0; f < FieldCount; ++f)
            if (fields[f])
                m_smallest = f;
    }

    // Set: that value; unset above the smallest set field: any; unset below it: its first.
    Range range(Field f) const
    {
        if (m_fields[f])
            return {*m_fields[f], *m_fields[f]};
        if (f > m_smallest)
            return {kFieldFirst[f], kFieldFirst[f]};
        return {kFieldFirst[f], kFieldLast[f]};
    }

    bool matches(const QDate& d) const
    {
        const auto in = [](Range r, int v) { return v >= r.first && v <= r.last; };
        return in(range(Year), d.year()) && in(range(Month), d.month()) && in(range(Day), d.day());
    }

private:
    Fields m_fields;
    int m_smallest = Year;
};

std::optional<QDateTime> nextCalendarMatch(const UserNotificationTrigger::DateComponents& c,
                                           const QDateTime& after, const Clock& clock)
{
    const Matcher matcher(fieldsOf(c));
    QDate day = clock.local(after).date();
    QDate last = day.addDays(kSearchDays);
    if (c.year) {
        if (*c.year < day.year())
            return std::nullopt;
        day = std::max(day, QDate(*c.year, 1, 1));
        last = QDate(*c.year, 12, 31);
    }
    const Range hours = matcher.range(Hour);
    const Range minutes = matcher.range(Minute);
    const int second = matcher.range(Second).first;
    for (; day <= last; day = day.addDays(1)) {
        if (!matcher.matches(day))
            continue;
        for (int h = hours.first; h <= hours.last; ++h) {
            for (int m = minutes.first; m <= minutes.last; ++m) {
                // Clock::at moves a time inside a daylight-saving gap forward and takes the first
                // of a repeated time, so a daily trigger fires once on either change.
                const QDateTime t = clock.at(day, QTime(h, m, second));
                if (t > after)
                    return t;
            }
        }
    }
    return std::nullopt;
}

QString kindName(UserNotificationTrigger::Kind kind)
{
    switch (kind) {
    case UserNotificationTrigger::Kind::Calendar:
        return QStringLiteral("calendar");
    case UserNotificationTrigger::Kind::TimeInterval:
        return QStringLiteral("interval");
    case UserNotificationTrigger::Kind::Date:
        break;
    }
    return QStringLiteral("date");
}

} // namespace

UserNotificationTrigger UserNotificationTrigger::calendar(const DateComponents& components,
                                                          bool repeats)
{
    UserNotificationTrigger t;
    t.m_kind = Kind::Calendar;
    t.m_components = components;
    t.m_repeats = repeats;
    return t;
}

UserNotificationTrigger UserNotificationTrigger::timeInterval(qint64 seconds, bool repeats)
{
    UserNotificationTrigger t;
    t.m_kind = Kind::TimeInterval;
    t.m_interval = seconds;
    t.m_repeats = repeats;
    return t;
}

UserNotificationTrigger UserNotificationTrigger::date(const QDateTime& at)
{
    UserNotificationTrigger t;
    t.m_kind = Kind::Date;
    t.m_date = at;
    return t;
}

QString UserNotificationTrigger::validationError() const
{
    switch (m_kind) {
    case Kind::Calendar: {
        const Fields fields = fieldsOf(m_components);
        if (std::none_of(fields.begin(), fields.end(), [](auto v) { return v.has_value(); }))
            return QStringLiteral("calendar trigger without date components");
        for (int f = 0; f < FieldCount; ++f) {
            if (fields[f] && (*fields[f] < kFieldFirst[f] || *fields[f] > kFieldLast[f]))
                return QStringLiteral("calendar trigger %1 %2 is out of range")
                    .arg(QLatin1String(kFieldNames[f]))
                    .arg(*fields[f]);
        }
        return {};
    }
    case Kind::TimeInterval:
        if (m_interval <= 0)
            return QStringLiteral("time interval must be greater than 0");
        if (m_repeats && m_interval < kMinimumRepeatInterval)
            return QStringLiteral("time interval must be at least %1 seconds when repeating")
                .arg(kMinimumRepeatInterval);
        return {};
    case Kind::Date:
        break;
    }
    return m_date.isValid() ? QString() : QStringLiteral("trigger date is invalid");
}

std::optional<QDateTime> UserNotificationTrigger::nextFireTime(const QDateTime& after,
                                                               const Clock& clock) const
{
    if (!validationError().isEmpty())
        return std::nullopt;
    switch (m_kind) {
    case Kind::Calendar:
        return nextCalendarMatch(m_components, after, clock);
    case Kind::TimeInterval:
        return after.addSecs(m_interval);
    case Kind::Date:
        break;
    }
    return m_date > after ? std::optional(m_date) : std::nullopt;
}

QJsonObject UserNotificationTrigger::toJson() const
{
    QJsonObject o{{"kind", kindName(m_kind)}, {"repeats", m_repeats}};
    switch (m_kind) {
    case Kind::Calendar: {
        QJsonObject components;
        const Fields fields = fieldsOf(m_components);
        for (int f = 0; f < FieldCount; ++f)
            if (fields[f])
                components.insert(QLatin1String(kFieldNames[f]), *fields[f]);
        o.insert("components", components);
        break;
    }
    case Kind::TimeInterval:
        o.insert("interval", double(m_interval));
        break;
    case Kind::Date:
        o.insert("date", json::encodeDate(m_date));
        break;
    }
    return o;
}

UserNotificationTrigger UserNotificationTrigger::fromJson(const QJsonObject& o)
{
    const QString kind = json::requireString(o, "kind");
    const bool repeats = json::requireBool(o, "repeats");
    if (kind == kindName(Kind::Calendar)) {
        const QJsonObject c = json::requireObject(o, "components");
        const auto field = [&c](Field f) -> std::optional<int> {
            const auto v = json::optionalInt(c, QLatin1String(kFieldNames[f]));
            return v ? std::optional<int>(int(*v)) : std::nullopt;
        };
        return calendar(
            {field(Year), field(Month), field(Day), field(Hour), field(Minute), field(Second)},
            repeats);
    }
    if (kind == kindName(Kind::TimeInterval))
        return timeInterval(json::requireInt(o, "interval"), repeats);
    if (kind == kindName(Kind::Date))
        return date(json::requireDate(o, "date"));
    throw DecodeError(QStringLiteral("kind"), QStringLiteral("unknown trigger kind"));
}

} // namespace ovra
