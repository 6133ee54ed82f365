#pragma once

#include "CachedLocalSource.h"

#include <memory>

namespace ovra {

class AppleRemindersManager;
class Clock;
class UserDefaults;
struct LocalReminder;

/// Due reminders of this machine as signals.
class AppleRemindersSource : public CachedLocalSource
{
public:
    static std::shared_ptr<AppleRemindersSource> create(AppleRemindersManager& manager,
                                                        UserDefaults& defaults, const Clock& clock);

    static const QString kCacheKey;

    /// "!!!" for priority 1-4, "!!" for 5, "!" for 6-9, empty otherwise.
    static QString priorityMark(int priority);

    SignalSource sourceType() const override { return SignalSource::appleReminders; }

private:
    AppleRemindersSource(AppleRemindersManager& manager, UserDefaults& defaults,
                         const Clock& clock);
    QCoro::Task<QList<Signal>> fetchFresh() override;
    Signal makeSignal(const LocalReminder& reminder, const QDateTime& now) const;

    AppleRemindersManager& m_manager;
};

} // namespace ovra
