#include "NotionAuthManager.h"

#include "CallMarkingRefusal.h"
#include "NotionAPIClient.h"
#include "UserDefaults.h"

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("NotionAuth");
const QString kCachePrefix = QStringLiteral("cachedSignals_notion_");

} // namespace

NotionAuthManager::NotionAuthManager(SupabaseManager& supabase, HttpClient& http,
                                     UserDefaults& defaults, NotificationCenter& center,
                                     const Clock& clock, ConnectionManager::OpenBrowser openBrowser,
                                     QUrl apiBaseUrl, QObject* parent)
    : ServiceAccountManager(provider(defaults), supabase, http, defaults, center, clock,
                            std::move(openBrowser), std::move(apiBaseUrl), parent),
      m_clock(clock), m_settings(defaults)
{}

QString NotionAuthManager::cacheKey(const QString& notionWorkspaceId)
{
    return kCachePrefix + notionWorkspaceId;
}

ConnectionProvider NotionAuthManager::provider(UserDefaults& defaults)
{
    ConnectionProvider p;
    p.component = kComponent;
    p.table = QStringLiteral("notion_connections");
    p.listColumns = QStringLiteral(
        "id,user_id,notion_workspace_id,notion_workspace_name,notion_bot_id,token_type,owner,"
        "metadata,created_at,updated_at");
    p.function = QStringLiteral("notion-oauth");
    p.callbackHost = kCallbackHost;
    p.callbackIdKey = QStringLiteral("workspace_id");
    p.callbackNameKey = QStringLiteral("workspace");
    p.serviceName = QStringLiteral("Notion");
    p.rowNoun = QStringLiteral("workspace");
    p.callbackNoun = QStringLiteral("workspace");
    p.listNoun = QStringLiteral("workspaces");
    p.connectNotification = kConnectNotification;
    p.disconnectNotification = kDisconnectNotification;
    p.checkRow = [](const QJsonObject& row) { NotionWorkspace::fromJson(row); };
    forgetCachedSignals(p, defaults, kCachePrefix, QStringLiteral("notion_workspace_id"));
    // The filter switches go with the cached signals.
    forgetSettings<NotionWorkspaceSettingsManager>(p, defaults);
    return p;
}

std::unique_ptr<NotionAPIClient> NotionAuthManager::makeClient(const NotionWorkspace& workspace,
                                                               const QString& token,
                                                               CancelToken cancel)
{
    return std::make_unique<NotionAPIClient>(http(), m_clock, apiBaseUrl(), workspace, token,
                                             m_settings.settings(workspace.id), cancel);
}

QCoro::Task<> NotionAuthManager::markPageComplete(QString pageId, QUuid workspaceId)
{
    // Notion tokens do not expire: a refusal means the user has to reconnect.
    return callMarkingRefusal(
        connections(), workspaceId, [this, workspaceId] { return makeAPIClient(workspaceId); },
        [pageId](NotionAPIClient& client) { return client.markPageComplete(pageId); });
}

} // namespace ovra
