#pragma once

#include "SignalCache.h"
#include "SignalSourceProtocol.h"

#include <memory>

namespace ovra {

class AppleRemindersManager;
class Clock;
class UserDefaults;
struct LocalReminder;

/// Due reminders of this machine as signals, cached for 300 s. Made anew for every sync; a
/// background refresh keeps it alive until it ends, so it lives in a shared_ptr.
class AppleRemindersSource : public SignalSourceProtocol,
                             public std::enable_shared_from_this<AppleRemindersSource>
{
public:
    static std::shared_ptr<AppleRemindersSource> create(AppleRemindersManager& manager,
                                                        UserDefaults& defaults, const Clock& clock);
    /// With the shared manager, the standard defaults and the system clock.
    static std::shared_ptr<AppleRemindersSource> create();

    static const QString kCacheKey;

    /// "!!!" for priority 1-4, "!!" for 5, "!" for 6-9, empty otherwise.
    static QString priorityMark(int priority);

    SignalSource sourceType() const override { return SignalSource::appleReminders; }
    std::optional<QDateTime> lastSyncDate() const override { return m_lastSyncDate; }
    SyncStatus syncStatus() const override { return m_syncStatus; }
    /// Throws SignalSourceError::notConnected while reminders are disconnected; serves a fresh
    /// cache at once and refreshes it afterwards.
    QCoro::Task<QList<Signal>> fetchSignals() override;

private:
    AppleRemindersSource(AppleRemindersManager& manager, UserDefaults& defaults,
                         const Clock& clock);
    QCoro::Task<QList<Signal>> fetchFromReminders();
    Signal makeSignal(const LocalReminder& reminder, const QDateTime& now) const;

    AppleRemindersManager& m_manager;
    const Clock& m_clock;
    std::optional<QDateTime> m_lastSyncDate;
    SyncStatus m_syncStatus = SyncStatus::neverSynced();
    SignalCache m_cache;
};

} // namespace ovra
