#pragma once

#include "SignalCache.h"
#include "SignalSourceProtocol.h"

#include <memory>

namespace ovra {

class AppleCalendarManager;
class Clock;
class UserDefaults;
struct LocalEvent;

/// Today's and tomorrow's events of this machine's calendars as signals, cached for 300 s.
/// Made anew for every sync; a background refresh keeps it alive until it ends, so it lives in
/// a shared_ptr.
class AppleCalendarSource : public SignalSourceProtocol,
                            public std::enable_shared_from_this<AppleCalendarSource>
{
public:
    static std::shared_ptr<AppleCalendarSource> create(AppleCalendarManager& manager,
                                                       UserDefaults& defaults, const Clock& clock);
    /// With the shared manager, the standard defaults and the system clock.
    static std::shared_ptr<AppleCalendarSource> create();

    static const QString kCacheKey;

    SignalSource sourceType() const override { return SignalSource::appleCalendar; }
    std::optional<QDateTime> lastSyncDate() const override { return m_lastSyncDate; }
    SyncStatus syncStatus() const override { return m_syncStatus; }
    /// Throws SignalSourceError::notConnected while the calendars are disconnected; serves a
    /// fresh cache at once and refreshes it afterwards.
    QCoro::Task<QList<Signal>> fetchSignals() override;

private:
    AppleCalendarSource(AppleCalendarManager& manager, UserDefaults& defaults, const Clock& clock);
    QCoro::Task<QList<Signal>> fetchFromCalendar();
    Signal makeSignal(const LocalEvent& event) const;

    AppleCalendarManager& m_manager;
    const Clock& m_clock;
    std::optional<QDateTime> m_lastSyncDate;
    SyncStatus m_syncStatus = SyncStatus::neverSynced();
    SignalCache m_cache;
};

} // namespace ovra
