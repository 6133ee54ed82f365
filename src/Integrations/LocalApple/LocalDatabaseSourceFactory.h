#pragma once

#include "LocalSourceFactory.h"

#include <functional>

namespace ovra {

/// A long-lived source over another application's database, behind its feature's switch.
class LocalDatabaseSourceFactory : public LocalSourceFactory
{
public:
    LocalDatabaseSourceFactory(std::function<bool()> isConnected,
                               std::shared_ptr<SignalSourceProtocol> source);

    QCoro::Task<bool> isConnected() override;
    std::optional<QDateTime> lastSyncDate() const override;
    std::shared_ptr<SignalSourceProtocol> source() override { return m_source; }

private:
    std::function<bool()> m_isConnected;
    std::shared_ptr<SignalSourceProtocol> m_source;
};

} // namespace ovra
