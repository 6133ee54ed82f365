#pragma once

#include "CachedLocalSource.h"

#include <memory>

namespace ovra {

class AppleCalendarManager;
class Clock;
class UserDefaults;
struct LocalEvent;

/// Today's and tomorrow's events of this machine's calendars as signals.
class AppleCalendarSource : public CachedLocalSource
{
public:
    static std::shared_ptr<AppleCalendarSource> create(AppleCalendarManager& manager,
                                                       UserDefaults& defaults, const Clock& clock);

    static const QString kCacheKey;

    SignalSource sourceType() const override { return SignalSource::appleCalendar; }

private:
    AppleCalendarSource(AppleCalendarManager& manager, UserDefaults& defaults, const Clock& clock);
    QCoro::Task<QList<Signal>> fetchFresh() override;
    Signal makeSignal(const LocalEvent& event) const;

    AppleCalendarManager& m_manager;
};

} // namespace ovra
