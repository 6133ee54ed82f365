#pragma once

#include <memory>

namespace ovra {

class AppleCalendarManager;
class AppleMailManager;
class AppleMailSource;
class MessagesSource;
class AppleRemindersManager;
class Clock;
class SourceRegistry;
class UserDefaults;

/// Hands this machine's calendars and reminders to the attention engine.
class LocalAppleEngineSources
{
public:
    static void registerWith(SourceRegistry& registry, AppleCalendarManager& calendar,
                             AppleRemindersManager& reminders, UserDefaults& defaults,
                             const Clock& clock);
    /// The Mail source is read only while the feature is on and its file was found usable.
    static void registerAppleMail(SourceRegistry& registry, AppleMailManager& manager,
                                  std::shared_ptr<AppleMailSource> source);
    /// Messages are read while the feature is on with the user's consent.
    static void registerMessages(SourceRegistry& registry, std::shared_ptr<MessagesSource> source);
};

} // namespace ovra
