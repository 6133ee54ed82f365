#pragma once

namespace ovra {

class AppleCalendarManager;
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
};

} // namespace ovra
