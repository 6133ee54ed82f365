#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

namespace ovra {
class Clock;
} // namespace ovra

namespace ovra::server {

/// Requests per key (a client address, an e-mail address) within a sliding window. Keys whose
/// requests have all left the window are forgotten, so a flood of keys costs no lasting memory.
class RateLimiter
{
public:
    RateLimiter(const Clock& clock, int limit, int windowSeconds);

    /// Counts a request of `key`; false, and not counted, when `key` is at its limit.
    bool take(const QString& key);

private:
    void forgetOld(const QDateTime& windowStart);

    const Clock& m_clock;
    int m_limit;
    int m_windowSeconds;
    QHash<QString, QList<QDateTime>> m_requests;
    QDateTime m_nextSweep;
};

} // namespace ovra::server
