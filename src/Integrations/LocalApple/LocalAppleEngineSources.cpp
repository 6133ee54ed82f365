#include "LocalAppleEngineSources.h"

#include "AppleCalendarManager.h"
#include "AppleCalendarSourceFactory.h"
#include "AppleRemindersManager.h"
#include "AppleRemindersSourceFactory.h"
#include "Clock.h"
#include "SourceRegistry.h"
#include "UserDefaults.h"

namespace ovra {

void LocalAppleEngineSources::registerWith(SourceRegistry& registry)
{
    registerWith(registry, AppleCalendarManager::shared(), AppleRemindersManager::shared(),
                 UserDefaults::standard(), Clock::system());
}

void LocalAppleEngineSources::registerWith(SourceRegistry& registry, AppleCalendarManager& calendar,
                                           AppleRemindersManager& reminders, UserDefaults& defaults,
                                           const Clock& clock)
{
    registry.setLocalFactory(
        LocalSourceKind::appleCalendar,
        std::make_shared<AppleCalendarSourceFactory>(calendar, defaults, clock));
    registry.setLocalFactory(
        LocalSourceKind::appleReminders,
        std::make_shared<AppleRemindersSourceFactory>(reminders, defaults, clock));
}

} // namespace ovra
