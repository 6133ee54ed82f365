#include "TodoistService.h"

namespace ovra {

ServiceDescriptor TodoistService::descriptor()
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

} // namespace ovra
