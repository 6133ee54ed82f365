#pragma once

#include "MessageRate.h"

#include <QDateTime>
#include <QHash>
#include <QString>

namespace ovra {
class Clock;
} // namespace ovra

namespace ovra::server {

/// One message rate per client address, shared by all its sockets, so a socket opened again
/// starts with what its address left, not a new burst. A rate is kept only until it is full
/// again, when a new one would be the same: the addresses kept are those that sent lately.
class AddressRates
{
public:
    AddressRates(const Clock& clock, MessageRate::Limits limits);

    /// Counts a message of `address`; false, and not counted, when the address has no room.
    bool take(const QString& address);
    const MessageRate::Limits& limits() const { return m_limits; }
    /// Addresses whose rates are kept.
    qsizetype size() const { return m_rates.size(); }

private:
    void forgetFull(const QDateTime& now);

    const Clock& m_clock;
    MessageRate::Limits m_limits;
    QHash<QString, MessageRate> m_rates;
    /// When full rates were last forgotten.
    QDateTime m_forgotAt;
};

} // namespace ovra::server
