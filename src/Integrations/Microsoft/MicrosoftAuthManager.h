#pragma once

#include "CancelToken.h"
#include "ConnectionManager.h"
#include "MicrosoftAccount.h"

#include <QObject>
#include <QUrl>

namespace ovra {

class Clock;

/// The signed-in user's Microsoft 365 connections (rows of `microsoft_connections`): the
/// generic connection manager configured for Microsoft, plus switching one service off and the
/// access token of an account, renewed through the back end (which holds the app's client
/// secret) when it is about to expire. Tokens are read from the row at every use and never held.
class MicrosoftAuthManager : public QObject
{
    Q_OBJECT
public:
    /// A token expiring within this many seconds is refreshed first.
    static constexpr qint64 kExpiryMarginSeconds = 300;
    static inline const QString kCallbackHost = QStringLiteral("microsoft");
    static inline const QString kConnectNotification = QStringLiteral("microsoftAuthDidConnect");
    static inline const QString kDisconnectNotification =
        QStringLiteral("microsoftAuthDidDisconnect");

    MicrosoftAuthManager(SupabaseManager& supabase, HttpClient& http, UserDefaults& defaults,
                         NotificationCenter& center, const Clock& clock,
                         ConnectionManager::OpenBrowser openBrowser, QObject* parent = nullptr);

    /// Microsoft's table, function, callback and log words.
    static ConnectionProvider provider(UserDefaults& defaults);
    /// The user-defaults key of an account's cached signals ("..._timestamp" holds their time).
    static QString cacheKey(const QString& microsoftUserId);

    ConnectionManager& connections() { return m_connections; }
    ConnectionState state() const { return m_connections.state(); }
    /// The connections of the last successful load, in the back end's order.
    const QList<MicrosoftAccount>& accounts() const { return m_accounts; }
    std::optional<MicrosoftAccount> account(const QUuid& id) const;

    QCoro::Task<> loadAccounts() { return m_connections.loadRows(); }
    /// Connects "outlook" or "teams"; true when the callback reported success.
    QCoro::Task<bool> connect(QString service);
    void handleCallback(const QUrl& url) { m_connections.handleCallback(url); }
    /// Switches `service` off for the account; the last one switched off removes the account.
    QCoro::Task<> disableService(QString service, QUuid accountId);
    QCoro::Task<> disconnect(QUuid accountId) { return m_connections.disconnect(accountId); }
    void clearLocalCache() { m_connections.clearLocalCache(); }

    /// The account's access token, refreshed first when it expires within the margin or its
    /// expiry cannot be read. Throws OAuthError, MicrosoftAPIError::unauthorized for a token
    /// that was refused before, or the back end's or transport's error.
    QCoro::Task<QString> validAccessToken(QUuid accountId, CancelToken cancel = {});
    /// Graph refused `refusedToken` before it expired (revoked, or clocks apart): one refresh
    /// decides. Throws MicrosoftAPIError::unauthorized when there is no refresh token or the
    /// refresh is refused too.
    QCoro::Task<QString> refreshAfterRefusal(QUuid accountId, QString refusedToken,
                                             CancelToken cancel = {});
    /// Has the back end renew the row's tokens; a refused refresh token marks
    /// `staleAccessToken` refused and throws MicrosoftAPIError::unauthorized.
    QCoro::Task<QString> refreshAccessToken(QUuid accountId, QString staleAccessToken,
                                            CancelToken cancel = {});
    /// Graph refused `accessToken`: it is not sent again (see ConnectionManager::markRefused).
    void markRefused(const QUuid& accountId, const QString& accessToken)
    {
        m_connections.markRefused(accountId, accessToken);
    }
    /// A token of the account was refused and no other has been read since.
    bool needsReauth(const QUuid& accountId) const { return m_connections.hasRefusal(accountId); }
    /// After a reconnect: the account stops needing one once its row holds another token.
    /// Never throws.
    QCoro::Task<> recheckRefusal(QUuid accountId);

Q_SIGNALS:
    void stateChanged();
    /// needsReauth() changed for an account.
    void refusalsChanged();

private:
    void rebuildAccounts();

    ConnectionManager m_connections;
    UserDefaults& m_defaults;
    NotificationCenter& m_center;
    const Clock& m_clock;
    QList<MicrosoftAccount> m_accounts;
};

} // namespace ovra
