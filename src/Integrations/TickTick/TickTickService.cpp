#include "TickTickService.h"

namespace ovra {

ServiceDescriptor TickTickService::descriptor()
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

} // namespace ovra
