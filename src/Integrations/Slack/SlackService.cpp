#include "SlackService.h"

#include "SlackAuthManager.h"

namespace ovra {

ServiceDescriptor SlackService::descriptor()
{
    ServiceDescriptor d;
    d.id = QStringLiteral("slack");
    d.name = QStringLiteral("Slack");
    d.icon = QStringLiteral("number");
    d.signalSources = {SignalSource::slack};
    d.callbackHost = SlackAuthManager::kCallbackHost;
    d.changeEvents = {SlackAuthManager::kConnectNotification, SlackAuthManager::kUpdateNotification,
                      SlackAuthManager::kDisconnectNotification};
    d.manager = &AccountManagers::slack;
    d.tile = 3;
    d.groupTitle = QStringLiteral("Slack Workspaces");
    d.look = {QStringLiteral("number"), QStringLiteral("purple"), QStringLiteral("SlackLogo")};
    return d;
}

} // namespace ovra
