#include "LocalAppleEngineSources.h"

#include "AppleCalendarManager.h"
#include "AppleCalendarSource.h"
#include "AppleRemindersManager.h"
#include "AppleRemindersSource.h"
#include "Clock.h"
#include "LocalAppleSourceFactory.h"
#include "SourceRegistry.h"
#include "UserDefaults.h"

namespace ovra {

void LocalAppleEngineSources::registerWith(SourceRegistry& registry, AppleCalendarManager& calendar,
                                           AppleRemindersManager& reminders, UserDefaults& defaults,
                                           const Clock& clock)
{
    // The factories outlive this call: each lambda keeps the caller's objects, not these names.
    registry.setLocalFactory(
        LocalSourceKind::appleCalendar,
        std::make_shared<LocalAppleSourceFactory>(
            calendar, [&calendar = calendar, &defaults = defaults, &clock = clock] {
                return AppleCalendarSource::create(calendar, defaults, clock);
            }));
    registry.setLocalFactory(
        LocalSourceKind::appleReminders,
        std::make_shared<LocalAppleSourceFactory>(
            reminders, [&reminders = reminders, &defaults = defaults, &clock = clock] {
                return AppleRemindersSource::create(reminders, defaults, clock);
            }));
}

} // namespace ovra
