#include "NotionService.h"

#include "NotionAPIClient.h"
#include "NotionAccountsProvider.h"
#include "NotionAuthManager.h"
#include "NotionEngineSources.h"
#include "NotionTaskCompleter.h"
#include "SourceRegistry.h"

namespace ovra {

ServiceDescriptor NotionService::descriptor()
{
    ServiceDescriptor d;
    d.id = QStringLiteral("notion");
    d.name = QStringLiteral("Notion");
    d.icon = QStringLiteral("doc.text");
    d.signalSources = {SignalSource::notion};
    d.callbackHost = NotionAuthManager::kCallbackHost;
    d.connection = &NotionAuthManager::provider;
    d.changeEvents = {NotionAuthManager::kConnectNotification,
                      NotionAuthManager::kDisconnectNotification};
    d.manager = &AccountManagers::notion;
    d.build = &NotionService::build;
    d.tile = 4;
    d.groupTitle = QStringLiteral("Notion Workspaces");
    d.look = {QStringLiteral("doc.text"), QStringLiteral("label"), QStringLiteral("NotionLogo")};
    return d;
}

ServiceInstance NotionService::build(const ServiceContext& c)
{
    auto auth =
        std::make_unique<NotionAuthManager>(c.supabase, c.http, c.defaults, c.center, c.clock,
                                            c.openBrowser, NotionAPIClient::configuredBaseUrl());
    NotionAuthManager* manager = auth.get();
    c.sources.setAccountFactory(
        SyncProvider::notion, std::make_shared<NotionEngineSources>(*manager, c.defaults, c.clock));
    return {std::move(auth), std::make_unique<NotionAccountsProvider>(*manager),
            [manager](const QUrl& url) { manager->handleCallback(url); },
            std::make_unique<NotionTaskCompleter>(*manager)};
}

} // namespace ovra
