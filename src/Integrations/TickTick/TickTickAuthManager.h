#pragma once

#include "CancelToken.h"
#include "ConnectionManager.h"
#include "TickTickAccount.h"

#include <QObject>
#include <QUrl>
#include <memory>

namespace ovra {

class TickTickAPIClient;

/// The signed-in user's connected TickTick accounts (rows of `ticktick_connections`): the
/// generic connection manager configured for TickTick, plus an account's token and its
/// API client. Tokens are read from the row at every use and never held.
class TickTickAuthManager : public QObject
{
    Q_OBJECT
public:
    TickTickAuthManager(SupabaseManager& supabase, HttpClient& http, UserDefaults& defaults,
                        NotificationCenter& center, const Clock& clock,
                        ConnectionManager::OpenBrowser openBrowser, QUrl apiBaseUrl,
                        QObject* parent = nullptr);

    /// TickTick's table, function, callback and log words; removing a row removes its cached
    /// signals.
    static ConnectionProvider provider(UserDefaults& defaults);
    /// The user-defaults key of an account's cached signals, by TickTick's user id.
    static QString cacheKey(const QString& tickTickUserId);

    ConnectionManager& connections() { return m_connections; }
    ConnectionState state() const { return m_connections.state(); }
    /// The accounts of the last successful load, in the back end's order.
    const QList<TickTickAccount>& accounts() const { return m_accounts; }
    std::optional<TickTickAccount> account(const QUuid& id) const;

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

    /// The account's access token. Throws OAuthError, TickTickAPIError::unauthorized for a
    /// token TickTick refused before, or the back end's error.
    QCoro::Task<QString> getAccessToken(QUuid accountId);
    /// A client for the account. Throws as getAccessToken, and
    /// OAuthError::invalidResponse when the account is not in the list.
    QCoro::Task<std::unique_ptr<TickTickAPIClient>> makeAPIClient(QUuid accountId,
                                                                  CancelToken cancel = {});
    /// TickTick refused `accessToken`: it is not sent again until a reconnect replaces it.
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
    QList<TickTickAccount> m_accounts;
};

} // namespace ovra
