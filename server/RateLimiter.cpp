#include "RateLimiter.h"

#include "Clock.h"

namespace ovra::server {

RateLimiter::RateLimiter(const Clock& clock, int limit, int windowSeconds)
    : m_clock(clock), m_limit(limit), m_windowSeconds(windowSeconds)
{}

void RateLimiter::forgetOld(const QDateTime& windowStart)
{
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        it->removeIf([&](const QDateTime& t) { return t <= windowStart; });
        it = it->isEmpty() ? m_requests.erase(it) : std::next(it);
    }
}

bool RateLimiter::take(const QString& key)
{
    const QDateTime now = m_clock.now();
    const QDateTime windowStart = now.addSecs(-m_windowSeconds);
    // A sweep over every key once a window keeps each request's own work small.
    if (!m_nextSweep.isValid() || now >= m_nextSweep) {
        forgetOld(windowStart);
        m_nextSweep = now.addSecs(m_windowSeconds);
    }
    QList<QDateTime>& mine = m_requests[key];
    mine.removeIf([&](const QDateTime& t) { return t <= windowStart; });
    if (mine.size() >= m_limit)
        return false;
    mine.append(now);
    return true;
}

} // namespace ovra::server
