#include "MicrosoftService.h"

#include "MicrosoftAPIClient.h"
#include "MicrosoftAccountsProvider.h"
#include "MicrosoftAuthManager.h"
#include "MicrosoftEngineSources.h"
#include "SourceRegistry.h"

namespace ovra {
namespace {

ServiceDescriptor common()
{
    ServiceDescriptor d;
    d.callbackHost = MicrosoftAuthManager::kCallbackHost;
    d.connection = &MicrosoftAuthManager::provider;
    d.changeEvents = {MicrosoftAuthManager::kConnectNotification,
                      MicrosoftAuthManager::kDisconnectNotification};
    d.manager = &AccountManagers::microsoft;
    d.build = &MicrosoftService::build;
    return d;
}

} // namespace

ServiceDescriptor MicrosoftService::outlook()
{
    ServiceDescriptor d = common();
    d.id = QStringLiteral("outlook");
    d.name = QStringLiteral("Outlook");
    d.icon = QStringLiteral("envelope");
    d.signalSources = {SignalSource::outlook};
    d.tile = 8;
    d.groupTitle = QStringLiteral("Outlook Accounts");
    d.look = {QStringLiteral("envelope"), QStringLiteral("blue"), QStringLiteral("OutlookLogo")};
    return d;
}

ServiceDescriptor MicrosoftService::teams()
{
    ServiceDescriptor d = common();
    d.id = QStringLiteral("teams");
    d.name = QStringLiteral("Teams");
    d.icon = QStringLiteral("bubble.left.and.bubble.right");
    d.signalSources = {SignalSource::teams};
    d.tile = 9;
    d.groupTitle = QStringLiteral("Teams Accounts");
    d.look = {QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("purple"),
              QStringLiteral("TeamsLogo")};
    return d;
}

ServiceInstance MicrosoftService::build(const ServiceContext& c)
{
    auto auth = std::make_unique<MicrosoftAuthManager>(c.supabase, c.http, c.defaults, c.center,
                                                       c.clock, c.openBrowser);
    MicrosoftAuthManager* manager = auth.get();
    c.sources.setAccountFactory(
        SyncProvider::microsoft,
        std::make_shared<MicrosoftEngineSources>(*manager, c.http, c.defaults, c.clock,
                                                 MicrosoftAPIClient::configuredBaseUrl()));
    return {std::move(auth), std::make_unique<MicrosoftAccountsProvider>(*manager),
            [manager](const QUrl& url) { manager->handleCallback(url); }, nullptr};
}

} // namespace ovra
