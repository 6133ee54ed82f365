#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <optional>

namespace ovra {

class Clock;

/// When a pending notification fires: wall-clock date components in the clock's time zone, a
/// time interval after it was added, or one fixed instant.
class UserNotificationTrigger
{
public:
    enum class Kind
    {
        Calendar,
        TimeInterval,
        Date,
    };

    /// Wall-clock components to match. Unset components above the smallest set one match any
    /// value; unset ones below it match their first value, so {hour 18} fires at 18:00:00.
    struct DateComponents
    {
        std::optional<int> year;
        std::optional<int> month;
        std::optional<int> day;
        std::optional<int> hour;
        std::optional<int> minute;
        std::optional<int> second;
        bool operator==(const DateComponents&) const = default;
    };

    /// Shortest interval a repeating interval trigger may have, in seconds.
    static constexpr qint64 kMinimumRepeatInterval = 60;

    static UserNotificationTrigger calendar(const DateComponents& components, bool repeats);
    static UserNotificationTrigger timeInterval(qint64 seconds, bool repeats);
    /// Fires once at `at`.
    static UserNotificationTrigger date(const QDateTime& at);

    Kind kind() const { return m_kind; }
    bool repeats() const { return m_repeats; }
    const DateComponents& components() const { return m_components; }
    qint64 interval() const { return m_interval; }
    QDateTime date() const { return m_date; }

    /// Why this trigger can never fire as asked (no components, a component out of range, an
    /// interval too short); empty when it is sound.
    QString validationError() const;

    /// The first fire time strictly after `after`, or nullopt when there is none. An interval
    /// trigger counts from `after`, which is when it was added or last fired.
    std::optional<QDateTime> nextFireTime(const QDateTime& after, const Clock& clock) const;

    QJsonObject toJson() const;
    /// Throws DecodeError.
    static UserNotificationTrigger fromJson(const QJsonObject& o);

    bool operator==(const UserNotificationTrigger&) const = default;

private:
    Kind m_kind = Kind::Date;
    bool m_repeats = false;
    DateComponents m_components;
    qint64 m_interval = 0;
    QDateTime m_date;
};

} // namespace ovra
