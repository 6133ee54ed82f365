#pragma once

#include "NotionWorkspace.h"
#include "NotionWorkspaceSettingsManager.h"
#include "ServiceAccountManager.h"

namespace ovra {

class Clock;
class NotionAPIClient;

/// The signed-in user's connected Notion workspaces (rows of `notion_connections`), their API
/// clients with the workspaces' filter switches, and the completion of a page.
class NotionAuthManager : public ServiceAccountManager<NotionWorkspace, NotionAPIClient>
{
public:
    static inline const QString kCallbackHost = QStringLiteral("notion");
    static inline const QString kConnectNotification = QStringLiteral("notionAuthDidConnect");
    static inline const QString kDisconnectNotification = QStringLiteral("notionAuthDidDisconnect");

    NotionAuthManager(SupabaseManager& supabase, HttpClient& http, UserDefaults& defaults,
                      NotificationCenter& center, const Clock& clock,
                      ConnectionManager::OpenBrowser openBrowser, QUrl apiBaseUrl,
                      QObject* parent = nullptr);

    /// Notion's table, function, callback and log words; removing a row removes its cached
    /// signals and filter switches.
    static ConnectionProvider provider(UserDefaults& defaults);
    /// The user-defaults key of a workspace's cached signals, by Notion's workspace id.
    static QString cacheKey(const QString& notionWorkspaceId);

    /// The workspaces of the last successful load, in the back end's order.
    const QList<NotionWorkspace>& workspaces() const { return accounts(); }
    std::optional<NotionWorkspace> workspace(const QUuid& id) const { return account(id); }
    NotionWorkspaceSettingsManager& settingsManager() { return m_settings; }

    QCoro::Task<> loadWorkspaces() { return loadAccounts(); }
    QCoro::Task<> disconnectAll() { return connections().disconnectAll(); }

    /// Marks the page done in Notion; a refused token marks the workspace for
    /// re-authorisation. Throws the client's error.
    QCoro::Task<> markPageComplete(QString pageId, QUuid workspaceId);

protected:
    /// The client carries the workspace's current filter switches.
    std::unique_ptr<NotionAPIClient> makeClient(const NotionWorkspace& workspace,
                                                const QString& token, CancelToken cancel) override;

private:
    const Clock& m_clock;
    NotionWorkspaceSettingsManager m_settings;
};

} // namespace ovra
