#pragma once

#include "LocalSourceFactory.h"

namespace ovra {

class AppleRemindersManager;
class Clock;
class UserDefaults;

/// This machine's reminder lists as the attention engine's reminders step sees them.
class AppleRemindersSourceFactory : public LocalSourceFactory
{
public:
    AppleRemindersSourceFactory(AppleRemindersManager& manager, UserDefaults& defaults,
                                const Clock& clock);

    /// Re-reads the consent first: it can be withdrawn outside the app between syncs.
    QCoro::Task<bool> isConnected() override;
    /// The last source's read, else the manager's; none while disconnected.
    std::optional<QDateTime> lastSyncDate() const override;
    /// A new source per sync, as the source expects.
    std::shared_ptr<SignalSourceProtocol> source() override;

private:
    AppleRemindersManager& m_manager;
    UserDefaults& m_defaults;
    const Clock& m_clock;
    // Kept for its read date: not every fetch path dates the manager.
    std::shared_ptr<SignalSourceProtocol> m_lastSource;
};

} // namespace ovra
