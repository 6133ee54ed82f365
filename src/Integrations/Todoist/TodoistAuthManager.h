#pragma once

#include "CancelToken.h"
#include "ConnectionManager.h"
#include "TodoistAccount.h"
#include "TodoistAccountSettingsManager.h"

#include <QObject>
#include <QUrl>
#include <memory>

namespace ovra {

class TodoistAPIClient;

/// The signed-in user's connected Todoist accounts (rows of `todoist_connections`): the generic
/// connection manager configured for Todoist, plus an account's token, its API client and
/// closing a task. Tokens are read from the row at every use and never held.
class TodoistAuthManager : public QObject
{
    Q_OBJECT
public:
    TodoistAuthManager(SupabaseManager& supabase, HttpClient& http, UserDefaults& defaults,
                       NotificationCenter& center, const Clock& clock,
                       ConnectionManager::OpenBrowser openBrowser, QUrl apiBaseUrl,
                       QObject* parent = nullptr);

    /// Todoist's table, function, callback and log words; removing a row removes its cached
    /// signals and filter switches.
    static ConnectionProvider provider(UserDefaults& defaults);
    /// The user-defaults key of an account's cached signals, by Todoist's user id.
    static QString cacheKey(const QString& todoistUserId);

    ConnectionManager& connections() { return m_connections; }
    ConnectionState state() const { return m_connections.state(); }
    /// The accounts of the last successful load, in the back end's order.
    const QList<TodoistAccount>& accounts() const { return m_accounts; }
    std::optional<TodoistAccount> account(const QUuid& id) const;
    TodoistAccountSettingsManager& settingsManager() { return m_settings; }

    QCoro::Task<> loadAccounts() { return m_connections.loadRows(); }
    /// True when the callback reported success.
    QCoro::Task<bool> connect() { return m_connections.connect(); }
    void handleCallback(const QUrl& url) { m_connections.handleCallback(url); }
    QCoro::Task<> disconnect(QUuid accountId) { return m_connections.disconnect(accountId); }
    QCoro::Task<> disconnectAll() { return m_connections.disconnectAll(); }
    void clearLocalCache() { m_connections.clearLocalCache(); }
    QCoro::Task<> updateLastSync(QUuid accountId)
    {
        return m_connections.updateLastSync(accountId);
    }

    /// The account's access token. Throws OAuthError, TodoistAPIError::unauthorized for a token
    /// Todoist refused before, or the back end's error.
    QCoro::Task<QString> getAccessToken(QUuid accountId);
    /// A client for the account with its current filter switches. Throws as getAccessToken,
    /// and OAuthError::invalidResponse when the account is not in the list.
    QCoro::Task<std::unique_ptr<TodoistAPIClient>> makeAPIClient(QUuid accountId,
                                                                 CancelToken cancel = {});
    /// Closes the task in Todoist; a refused token marks the account for re-authorisation.
    /// Throws the client's error.
    QCoro::Task<> closeTask(QString taskId, QUuid accountId);
    /// Todoist refused `accessToken`: it is not sent again until a reconnect replaces it.
    void markRefused(const QUuid& accountId, const QString& accessToken)
    {
        m_connections.markRefused(accountId, accessToken);
    }

Q_SIGNALS:
    void accountsChanged();
    void stateChanged();

private:
    void rebuildAccounts();

    ConnectionManager m_connections;
    HttpClient& m_http;
    QUrl m_apiBaseUrl;
    TodoistAccountSettingsManager m_settings;
    QList<TodoistAccount> m_accounts;
};

} // namespace ovra
