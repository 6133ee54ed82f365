#include "MessageRate.h"

#include "Clock.h"

#include <algorithm>

namespace ovra::server {

MessageRate::MessageRate(const Clock& clock, Limits limits)
    : m_clock(&clock), m_limits(limits), m_room(limits.burst), m_since(clock.now())
{}

bool MessageRate::take()
{
    const QDateTime now = m_clock->now();
    m_room = roomAt(now);
    m_since = now;
    if (m_room < 1)
        return false;
    m_room -= 1;
    return true;
}

bool MessageRate::full() const
{
    return roomAt(m_clock->now()) >= m_limits.burst;
}

double MessageRate::roomAt(const QDateTime& now) const
{
    const qint64 elapsedMs = std::max<qint64>(0, m_since.msecsTo(now));
    return std::min<double>(m_limits.burst, m_room + elapsedMs * m_limits.perSecond / 1000.0);
}

} // namespace ovra::server
