#include "ServiceRegistry.h"

#include "MicrosoftService.h"
#include "NotionService.h"
#include "SlackService.h"

namespace ovra {
namespace {

ServiceDescriptor google()
{
    ServiceDescriptor d;
    d.id = QStringLiteral("google");
    d.name = QStringLiteral("Google Calendar");
    d.icon = QStringLiteral("calendar");
    d.signalSources = {SignalSource::calendar, SignalSource::gmail};
    d.changeEvents = {QStringLiteral("accountDidAdd"), QStringLiteral("accountDidRemove")};
    d.rows = ServiceRows::perAccountWithStatus;
    // Added at sign-in, not in the connect step.
    d.offered = false;
    d.manager = &AccountManagers::google;
    d.groupTitle = QStringLiteral("Google Accounts");
    d.look = {QStringLiteral("envelope.fill"), QStringLiteral("red"), {}};
    return d;
}

ServiceDescriptor linear()
{
    ServiceDescriptor d;
    d.id = QStringLiteral("linear");
    d.name = QStringLiteral("Linear");
    d.icon = QStringLiteral("checklist");
    d.signalSources = {SignalSource::linear};
    d.changeEvents = {QStringLiteral("linearAuthDidConnect"),
                      QStringLiteral("linearAuthDidDisconnect")};
    d.manager = &AccountManagers::linear;
    d.tile = 5;
    d.groupTitle = QStringLiteral("Linear Organizations");
    d.look = {QStringLiteral("checklist"), QStringLiteral("indigo"), QStringLiteral("LinearLogo")};
    return d;
}

ServiceDescriptor imap()
{
    ServiceDescriptor d;
    d.id = QStringLiteral("imap");
    d.name = QStringLiteral("Email (IMAP)");
    d.icon = QStringLiteral("envelope.badge");
    d.signalSources = {SignalSource::imap};
    d.changeEvents = {QStringLiteral("imapAccountsDidChange")};
    d.wizardEvent = QStringLiteral("imapFlowStarted");
    d.manager = &AccountManagers::imap;
    d.tile = 0;
    d.groupTitle = QStringLiteral("Email Accounts (IMAP)");
    d.look = {QStringLiteral("envelope.badge"), QStringLiteral("teal"), {}};
    return d;
}

ServiceDescriptor appleReminders()
{
    ServiceDescriptor d;
    d.id = QStringLiteral("appleReminders");
    d.name = QStringLiteral("Reminders");
    d.icon = QStringLiteral("checklist");
    d.signalSources = {SignalSource::appleReminders};
    d.changeEvents = {QStringLiteral("appleRemindersDidConnect"),
                      QStringLiteral("appleRemindersDidDisconnect")};
    d.rows = ServiceRows::oneLocal;
    d.localRowName = QStringLiteral("Apple Reminders");
    d.manager = &AccountManagers::appleReminders;
    d.tile = 1;
    d.groupTitle = QStringLiteral("Apple Reminders");
    d.look = {QStringLiteral("checklist"), QStringLiteral("orange"), {}};
    return d;
}

ServiceDescriptor appleCalendar()
{
    ServiceDescriptor d;
    d.id = QStringLiteral("appleCalendar");
    d.name = QStringLiteral("Calendar");
    d.icon = QStringLiteral("calendar");
    d.signalSources = {SignalSource::appleCalendar};
    d.changeEvents = {QStringLiteral("appleCalendarDidConnect"),
                      QStringLiteral("appleCalendarDidDisconnect")};
    d.rows = ServiceRows::oneLocal;
    d.localRowName = QStringLiteral("Apple Calendar");
    d.manager = &AccountManagers::appleCalendar;
    d.tile = 2;
    d.groupTitle = QStringLiteral("Apple Calendar");
    d.look = {QStringLiteral("calendar"), QStringLiteral("red"), {}};
    return d;
}

ServiceDescriptor todoist()
{
    ServiceDescriptor d;
    d.id = QStringLiteral("todoist");
    d.name = QStringLiteral("Todoist");
    d.icon = QStringLiteral("checkmark.circle");
    d.signalSources = {SignalSource::todoist};
    d.changeEvents = {QStringLiteral("todoistAuthDidConnect"),
                      QStringLiteral("todoistAuthDidDisconnect")};
    d.manager = &AccountManagers::todoist;
    d.tile = 6;
    d.groupTitle = QStringLiteral("Todoist Accounts");
    d.look = {QStringLiteral("checkmark.circle"), QStringLiteral("red"),
              QStringLiteral("TodoistLogo")};
    return d;
}

ServiceDescriptor ticktick()
{
    ServiceDescriptor d;
    d.id = QStringLiteral("ticktick");
    d.name = QStringLiteral("TickTick");
    d.icon = QStringLiteral("checkmark.circle.fill");
    d.signalSources = {SignalSource::ticktick};
    d.changeEvents = {QStringLiteral("tickTickAuthDidConnect"),
                      QStringLiteral("tickTickAuthDidDisconnect")};
    d.manager = &AccountManagers::ticktick;
    d.tile = 7;
    d.groupTitle = QStringLiteral("TickTick Accounts");
    d.look = {QStringLiteral("checkmark.circle.fill"), QStringLiteral("blue"),
              QStringLiteral("tickticklogo")};
    return d;
}

} // namespace

const QList<ServiceDescriptor>& ServiceRegistry::all()
{
    static const QList<ServiceDescriptor> services{
        google(),
        SlackService::descriptor(),
        NotionService::descriptor(),
        linear(),
        MicrosoftService::outlook(),
        MicrosoftService::teams(),
        imap(),
        appleReminders(),
        appleCalendar(),
        todoist(),
        ticktick(),
    };
    return services;
}

const ServiceDescriptor* ServiceRegistry::find(const QString& id)
{
    for (const ServiceDescriptor& service : all()) {
        if (service.id == id)
            return &service;
    }
    return nullptr;
}

} // namespace ovra
