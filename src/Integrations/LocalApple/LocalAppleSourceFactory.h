#pragma once

#include "LocalSourceFactory.h"

#include <functional>

namespace ovra {

class LocalAccessManager;

/// This machine's calendars or reminder lists as the attention engine's step for them sees them.
class LocalAppleSourceFactory : public LocalSourceFactory
{
public:
    using MakeSource = std::function<std::shared_ptr<SignalSourceProtocol>()>;

    LocalAppleSourceFactory(LocalAccessManager& manager, MakeSource makeSource);

    /// Re-reads the consent first: it can be withdrawn outside the app between syncs.
    QCoro::Task<bool> isConnected() override;
    /// The last source's read, else the manager's; none while disconnected.
    std::optional<QDateTime> lastSyncDate() const override;
    /// A new source per sync, as the source expects.
    std::shared_ptr<SignalSourceProtocol> source() override;

private:
    LocalAccessManager& m_manager;
    MakeSource m_makeSource;
    // Kept for its read date: not every fetch path dates the manager.
    std::shared_ptr<SignalSourceProtocol> m_lastSource;
};

} // namespace ovra
