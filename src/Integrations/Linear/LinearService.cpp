#include "LinearService.h"

namespace ovra {

ServiceDescriptor LinearService::descriptor()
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

} // namespace ovra
