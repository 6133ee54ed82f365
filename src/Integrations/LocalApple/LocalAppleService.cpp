#include "LocalAppleService.h"

namespace ovra {

ServiceDescriptor LocalAppleService::reminders()
{
    ServiceDescriptor d;
    d.id = QStringLiteral("appleReminders");
    d.name = QStringLiteral("Reminders");
    d.icon = QStringLiteral("checklist");
    d.signalSources = {SignalSource::appleReminders};
    d.changeEvents = {QStringLiteral("appleRemindersDidConnect"),
                      QStringLiteral("appleRemindersDidDisconnect")};
    d.rows = ServiceRows::oneLocal;
    d.localRowName = QStringLiteral("Reminders on this computer");
    d.manager = &AccountManagers::appleReminders;
    d.tile = 1;
    d.groupTitle = QStringLiteral("Reminders on this computer");
    d.look = {QStringLiteral("checklist"), QStringLiteral("orange"), {}};
    return d;
}

ServiceDescriptor LocalAppleService::calendar()
{
    ServiceDescriptor d;
    d.id = QStringLiteral("appleCalendar");
    d.name = QStringLiteral("Calendar");
    d.icon = QStringLiteral("calendar");
    d.signalSources = {SignalSource::appleCalendar};
    d.changeEvents = {QStringLiteral("appleCalendarDidConnect"),
                      QStringLiteral("appleCalendarDidDisconnect")};
    d.rows = ServiceRows::oneLocal;
    d.localRowName = QStringLiteral("Calendars on this computer");
    d.manager = &AccountManagers::appleCalendar;
    d.tile = 2;
    d.groupTitle = QStringLiteral("Calendars on this computer");
    d.look = {QStringLiteral("calendar"), QStringLiteral("red"), {}};
    return d;
}

} // namespace ovra
