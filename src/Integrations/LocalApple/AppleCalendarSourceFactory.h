#pragma once

#include "LocalSourceFactory.h"

namespace ovra {

class AppleCalendarManager;
class Clock;
class UserDefaults;

/// This machine's calendars as the attention engine's calendar step sees them.
class AppleCalendarSourceFactory : public LocalSourceFactory
{
public:
    AppleCalendarSourceFactory(AppleCalendarManager& manager, UserDefaults& defaults,
                               const Clock& clock);

    /// Re-reads the consent first: it can be withdrawn outside the app between syncs.
    QCoro::Task<bool> isConnected() override;
    /// The last source's read, else the manager's; none while disconnected.
    std::optional<QDateTime> lastSyncDate() const override;
    /// A new source per sync, as the source expects.
    std::shared_ptr<SignalSourceProtocol> source() override;

private:
    AppleCalendarManager& m_manager;
    UserDefaults& m_defaults;
    const Clock& m_clock;
    // Kept for its read date: not every fetch path dates the manager.
    std::shared_ptr<SignalSourceProtocol> m_lastSource;
};

} // namespace ovra
