#pragma once

#include "CancelToken.h"
#include "ConnectionManager.h"
#include "LinearOrganization.h"

#include <QObject>
#include <QUrl>
#include <memory>

namespace ovra {

class LinearAPIClient;

/// The signed-in user's connected Linear organizations (rows of `linear_connections`): the
/// generic connection manager configured for Linear, plus an organization's token and its
/// GraphQL client. Tokens are read from the row at every use and never held.
class LinearAuthManager : public QObject
{
    Q_OBJECT
public:
    LinearAuthManager(SupabaseManager& supabase, HttpClient& http, UserDefaults& defaults,
                      NotificationCenter& center, const Clock& clock,
                      ConnectionManager::OpenBrowser openBrowser, QUrl apiBaseUrl,
                      QObject* parent = nullptr);

    /// Linear's table, function, callback and log words; removing a row removes its cached
    /// signals.
    static ConnectionProvider provider(UserDefaults& defaults);
    /// The user-defaults key of an organization's cached signals, by Linear's organization id.
    static QString cacheKey(const QString& linearOrganizationId);

    ConnectionManager& connections() { return m_connections; }
    ConnectionState state() const { return m_connections.state(); }
    /// The organizations of the last successful load, in the back end's order.
    const QList<LinearOrganization>& organizations() const { return m_organizations; }
    std::optional<LinearOrganization> organization(const QUuid& id) const;

    QCoro::Task<> loadOrganizations() { return m_connections.loadRows(); }
    /// True when the callback reported success.
    QCoro::Task<bool> connect() { return m_connections.connect(); }
    void handleCallback(const QUrl& url) { m_connections.handleCallback(url); }
    QCoro::Task<> disconnect(QUuid organizationId)
    {
        return m_connections.disconnect(organizationId);
    }
    QCoro::Task<> disconnectAll() { return m_connections.disconnectAll(); }
    void clearLocalCache() { m_connections.clearLocalCache(); }
    QCoro::Task<> updateLastSync(QUuid organizationId)
    {
        return m_connections.updateLastSync(organizationId);
    }

    /// The organization's access token. Throws OAuthError, LinearAPIError::unauthorized for a
    /// token Linear refused before, or the back end's error.
    QCoro::Task<QString> getAccessToken(QUuid organizationId);
    /// A client for the organization. Throws as getAccessToken, and
    /// OAuthError::invalidResponse when the organization is not in the list.
    QCoro::Task<std::unique_ptr<LinearAPIClient>> makeAPIClient(QUuid organizationId,
                                                                CancelToken cancel = {});
    /// Linear refused `accessToken`: it is not sent again until a reconnect replaces it.
    void markRefused(const QUuid& organizationId, const QString& accessToken)
    {
        m_connections.markRefused(organizationId, accessToken);
    }

Q_SIGNALS:
    void organizationsChanged();
    void stateChanged();

private:
    void rebuildOrganizations();

    ConnectionManager m_connections;
    HttpClient& m_http;
    QUrl m_apiBaseUrl;
    QList<LinearOrganization> m_organizations;
};

} // namespace ovra
