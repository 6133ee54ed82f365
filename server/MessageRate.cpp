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
    // A clock set back gives no room.
    const qint64 elapsedMs = std::max<qint64>(0, m_since.msecsTo(now));
    m_since = now;
    m_room = std::min<double>(m_limits.burst, m_room + elapsedMs * m_limits.perSecond / 1000.0);
    if (m_room < 1)
        return false;
    m_room -= 1;
    return true;
}

} // namespace ovra::server
