#pragma once

#include <QDateTime>
#include <QTimeZone>

namespace ovra {

/// Source of "now" and of the user's time zone; every time-dependent service takes one.
class Clock
{
public:
    virtual ~Clock() = default;

    /// The process-wide clock: system time in the system time zone.
    static Clock& system();

    virtual QDateTime now() const;
    virtual QTimeZone timeZone() const;

    /// `t` expressed in this clock's time zone.
    QDateTime local(const QDateTime& t) const;
    QDate today() const;
    /// Midnight (or the first existing instant) of `t`'s calendar day in this time zone.
    QDateTime startOfDay(const QDateTime& t) const;
    QDateTime startOfDay(const QDate& d) const;
    /// Same wall-clock time `days` calendar days later (daylight-saving aware).
    QDateTime addDays(const QDateTime& t, int days) const;
    /// Absolute hours (3600 s each), not wall-clock hours.
    QDateTime addHours(const QDateTime& t, int hours) const;
    /// The instant at wall-clock `time` on `date`. A time inside a daylight-saving gap resolves
    /// to the next existing instant; a repeated time resolves to its first occurrence.
    QDateTime at(const QDate& date, const QTime& time) const;
};

/// A clock whose time and zone tests set by hand.
class ManualClock : public Clock
{
public:
    explicit ManualClock(QDateTime now = QDateTime::currentDateTimeUtc(),
                         QTimeZone zone = QTimeZone::systemTimeZone());
    QDateTime now() const override { return m_now; }
    QTimeZone timeZone() const override { return m_zone; }
    void setNow(const QDateTime& now) { m_now = now; }
    void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }
    void setTimeZone(const QTimeZone& zone) { m_zone = zone; }

private:
    QDateTime m_now;
    QTimeZone m_zone;
};

} // namespace ovra
