#pragma once

#include "CancelToken.h"
#include "ConnectionManager.h"
#include "NotionWorkspace.h"
#include "NotionWorkspaceSettingsManager.h"

#include <QObject>
#include <QUrl>
#include <memory>

namespace ovra {

class Clock;
class NotionAPIClient;

/// The signed-in user's connected Notion workspaces (rows of `notion_connections`): the generic
/// connection manager configured for Notion, plus a workspace's token, its API client and the
/// completion of a page. Tokens are read from the row at every use and never held.
class NotionAuthManager : public QObject
{
    Q_OBJECT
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

    ConnectionManager& connections() { return m_connections; }
    ConnectionState state() const { return m_connections.state(); }
    /// The workspaces of the last successful load, in the back end's order.
    const QList<NotionWorkspace>& workspaces() const { return m_workspaces; }
    std::optional<NotionWorkspace> workspace(const QUuid& id) const;
    NotionWorkspaceSettingsManager& settingsManager() { return m_settings; }
    const QUrl& apiBaseUrl() const { return m_apiBaseUrl; }

    QCoro::Task<> loadWorkspaces() { return m_connections.loadRows(); }
    /// True when the callback reported success.
    QCoro::Task<bool> connect() { return m_connections.connect(); }
    void handleCallback(const QUrl& url) { m_connections.handleCallback(url); }
    QCoro::Task<> disconnect(QUuid workspaceId) { return m_connections.disconnect(workspaceId); }
    QCoro::Task<> disconnectAll() { return m_connections.disconnectAll(); }

    /// The workspace's access token. Throws OAuthError, NotionAPIError::unauthorized for a
    /// token Notion refused before, or the back end's error.
    QCoro::Task<QString> getAccessToken(QUuid workspaceId);
    /// A client for the workspace with its current filter switches. Throws as getAccessToken,
    /// and OAuthError::invalidResponse when the workspace is not in the list.
    QCoro::Task<std::unique_ptr<NotionAPIClient>> makeAPIClient(QUuid workspaceId,
                                                                CancelToken cancel = {});
    /// Marks the page done in Notion; a refused token marks the workspace for
    /// re-authorisation. Throws the client's error.
    QCoro::Task<> markPageComplete(QString pageId, QUuid workspaceId);
    /// Notion refused `accessToken`: it is not sent again until a reconnect replaces it.
    void markRefused(const QUuid& workspaceId, const QString& accessToken)
    {
        m_connections.markRefused(workspaceId, accessToken);
    }

Q_SIGNALS:
    void stateChanged();

private:
    void rebuildWorkspaces();

    ConnectionManager m_connections;
    HttpClient& m_http;
    const Clock& m_clock;
    QUrl m_apiBaseUrl;
    NotionWorkspaceSettingsManager m_settings;
    QList<NotionWorkspace> m_workspaces;
};

} // namespace ovra
