#include "LocalAppleEngineSources.h"

#include "AppleCalendarManager.h"
#include "AppleCalendarSource.h"
#include "AppleMailManager.h"
#include "AppleMailSource.h"
#include "AppleRemindersManager.h"
#include "AppleRemindersSource.h"
#include "Clock.h"
#include "LocalAppleSourceFactory.h"
#include "LocalDatabaseSourceFactory.h"
#include "MessagesSource.h"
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

void LocalAppleEngineSources::registerAppleMail(SourceRegistry& registry, AppleMailManager& manager,
                                                std::shared_ptr<AppleMailSource> source)
{
    registry.setLocalFactory(
        LocalSourceKind::appleMail,
        std::make_shared<LocalDatabaseSourceFactory>(
            [&manager = manager] { return manager.isReadyToRead(); }, std::move(source)));
}

void LocalAppleEngineSources::registerMessages(SourceRegistry& registry,
                                               std::shared_ptr<MessagesSource> source)
{
    MessagesSource& messages = *source;
    registry.setLocalFactory(
        LocalSourceKind::messages,
        std::make_shared<LocalDatabaseSourceFactory>([&messages] { return messages.isConnected(); },
                                                     std::move(source)));
}

} // namespace ovra
