#include "NotionAuthManager.h"

#include "CallMarkingRefusal.h"
#include "Json.h"
#include "NotionAPIClient.h"
#include "NotionAPIError.h"
#include "ServiceAuthManager.h"
#include "UserDefaults.h"

#include <QPointer>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("NotionAuth");
const QString kCachePrefix = QStringLiteral("cachedSignals_notion_");

} // namespace

NotionAuthManager::NotionAuthManager(SupabaseManager& supabase, HttpClient& http,
                                     UserDefaults& defaults, NotificationCenter& center,
                                     const Clock& clock, ConnectionManager::OpenBrowser openBrowser,
                                     QUrl apiBaseUrl, QObject* parent)
    : QObject(parent), m_connections(provider(defaults), supabase, http, defaults, center, clock,
                                     std::move(openBrowser)),
      m_http(http), m_clock(clock), m_apiBaseUrl(std::move(apiBaseUrl)), m_settings(defaults)
{
    QObject::connect(&m_connections, &ConnectionManager::rowsChanged, this,
                     &NotionAuthManager::rebuildWorkspaces);
    QObject::connect(&m_connections, &ConnectionManager::stateChanged, this,
                     &NotionAuthManager::stateChanged);
    rebuildWorkspaces();
}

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
    ServiceAuthManager::forgetCachedSignals(p, defaults, kCachePrefix,
                                            QStringLiteral("notion_workspace_id"));
    // The filter switches go with the cached signals.
    UserDefaults* store = &defaults;
    p.forgetRow = [store, forgetSignals = p.forgetRow](const QJsonObject& row) {
        forgetSignals(row);
        if (const auto id = json::parseUuid(row.value(QStringLiteral("id")).toString()))
            NotionWorkspaceSettingsManager(*store).remove(*id);
    };
    p.forgetAll = [store, forgetSignals = p.forgetAll] {
        forgetSignals();
        NotionWorkspaceSettingsManager(*store).removeAll();
    };
    return p;
}

void NotionAuthManager::rebuildWorkspaces()
{
    m_workspaces = m_connections.records(&NotionWorkspace::fromJson);
}

std::optional<NotionWorkspace> NotionAuthManager::workspace(const QUuid& id) const
{
    for (const NotionWorkspace& candidate : m_workspaces) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

QCoro::Task<QString> NotionAuthManager::getAccessToken(QUuid workspaceId)
{
    const QJsonObject row =
        co_await m_connections.readRow(workspaceId, QStringLiteral("access_token"));
    const QString token = json::requireString(row, QStringLiteral("access_token"));
    // Notion refused this token before: it is not sent again until a reconnect replaces it.
    if (m_connections.isRefused(workspaceId, token))
        throw NotionAPIError::of(NotionAPIError::Case::unauthorized);
    co_return token;
}

QCoro::Task<std::unique_ptr<NotionAPIClient>> NotionAuthManager::makeAPIClient(QUuid workspaceId,
                                                                               CancelToken cancel)
{
    QPointer<NotionAuthManager> self(this);
    const QString token = co_await getAccessToken(workspaceId);
    if (!self)
        throw OAuthError::make(OAuthError::Case::userCancelled);
    const std::optional<NotionWorkspace> found = workspace(workspaceId);
    if (!found)
        throw OAuthError::make(OAuthError::Case::invalidResponse);
    co_return std::make_unique<NotionAPIClient>(m_http, m_clock, m_apiBaseUrl, *found, token,
                                                m_settings.settings(workspaceId), cancel);
}

QCoro::Task<> NotionAuthManager::markPageComplete(QString pageId, QUuid workspaceId)
{
    // Notion tokens do not expire: a refusal means the user has to reconnect.
    return callMarkingRefusal(
        m_connections, workspaceId, [this, workspaceId] { return makeAPIClient(workspaceId); },
        [pageId](NotionAPIClient& client) { return client.markPageComplete(pageId); });
}

} // namespace ovra
