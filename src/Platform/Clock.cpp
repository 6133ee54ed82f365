#include "Clock.h"

namespace ovra {
namespace {

constexpr qint64 kMSecsPerDay = 86400 * 1000;

int offsetAt(const QTimeZone& zone, qint64 utcMSecs)
{
    return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMSecs, Qt::UTC));
}

// First instant at or after `from` whose offset is no longer `before`; `to` must already
// carry the new offset.
qint64 transitionBetween(const QTimeZone& zone, qint64 from, qint64 to, int before)
{
    while (to - from > 1) {
        const qint64 mid = from + (to - from) / 2;
        (offsetAt(zone, mid) == before ? from : to) = mid;
    }
    return to;
}

} // namespace

Clock& Clock::system()
{
    static Clock clock;
    return clock;
}

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}

QTimeZone Clock::timeZone() const
{
    return QTimeZone::systemTimeZone();
}

QDateTime Clock::local(const QDateTime& t) const
{
    return t.toTimeZone(timeZone());
}

QDate Clock::today() const
{
    return local(now()).date();
}

QDateTime Clock::startOfDay(const QDateTime& t) const
{
    return startOfDay(local(t).date());
}

QDateTime Clock::startOfDay(const QDate& d) const
{
    return d.startOfDay(timeZone());
}

QDateTime Clock::addDays(const QDateTime& t, int days) const
{
    const QDateTime wall = local(t);
    return at(wall.date().addDays(days), wall.time());
}

QDateTime Clock::addHours(const QDateTime& t, int hours) const
{
    return local(t).addSecs(qint64(hours) * 3600);
}

// Qt's own resolution of gaps and repeated times varies between versions, so the wall time is
// solved against the offsets in force a day either side.
QDateTime Clock::at(const QDate& date, const QTime& time) const
{
    if (!date.isValid() || !time.isValid())
        return {};
    const QTimeZone zone = timeZone();
    const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    const int before = offsetAt(zone, wall - kMSecsPerDay);
    const int after = offsetAt(zone, wall + kMSecsPerDay);

    std::optional<qint64> first;
    for (const int offset : {before, after}) {
        const qint64 candidate = wall - qint64(offset) * 1000;
        if (offsetAt(zone, candidate) == offset && (!first || candidate < *first))
            first = candidate;
    }
    if (!first) {
        // Inside a gap: the clock jumps from before to after somewhere between these two.
        const qint64 early = wall - qint64(after) * 1000;
        const qint64 late = wall - qint64(before) * 1000;
        first = transitionBetween(zone, early, late, before);
    }
    return QDateTime::fromMSecsSinceEpoch(*first, zone);
}

ManualClock::ManualClock(QDateTime now, QTimeZone zone)
    : m_now(std::move(now)), m_zone(std::move(zone))
{}

} // namespace ovra
