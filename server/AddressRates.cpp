#include "AddressRates.h"

#include "Clock.h"

#include <algorithm>

namespace ovra::server {

AddressRates::AddressRates(const Clock& clock, MessageRate::Limits limits)
    : m_clock(clock), m_limits(limits), m_forgotAt(clock.now())
{}

bool AddressRates::take(const QString& address)
{
    const QDateTime now = m_clock.now();
    // Every rate that took nothing for as long as an empty one takes to fill is full, so one look
    // that often keeps no address that has not sent lately. A clock set back looks at once.
    const qint64 fillMs = qint64(m_limits.burst) * 1000 / std::max(1, m_limits.perSecond);
    const qint64 sinceMs = m_forgotAt.msecsTo(now);
    if (sinceMs >= fillMs || sinceMs < 0)
        forgetFull(now);
    auto rate = m_rates.find(address);
    if (rate == m_rates.end())
        rate = m_rates.insert(address, MessageRate(m_clock, m_limits));
    return rate->take();
}

void AddressRates::forgetFull(const QDateTime& now)
{
    m_rates.removeIf([](const auto& rate) { return rate.value().full(); });
    m_forgotAt = now;
}

} // namespace ovra::server
