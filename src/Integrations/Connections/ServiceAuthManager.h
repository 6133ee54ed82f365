#pragma once

#include "ConnectionManager.h"
#include "Json.h"

#include <QObject>
#include <QUrl>

namespace ovra {

/// The signed-in user's connections to a service whose tokens the back end keeps: the generic
/// connection manager configured for the service, plus a row's token. Tokens are read from the
/// row at every use and never held.
class ServiceAuthManager : public QObject
{
    Q_OBJECT
public:
    ConnectionManager& connections() { return m_connections; }
    ConnectionState state() const { return m_connections.state(); }

    QCoro::Task<> loadAccounts() { return m_connections.loadRows(); }
    /// True when the callback reported success.
    QCoro::Task<bool> connect() { return m_connections.connect(); }
    void handleCallback(const QUrl& url) { m_connections.handleCallback(url); }
    QCoro::Task<> disconnect(QUuid id) { return m_connections.disconnect(id); }

    /// The row's access token. Throws OAuthError, ServiceAPIError::unauthorized for a token the
    /// service refused before, or the back end's error.
    QCoro::Task<QString> getAccessToken(QUuid id);
    /// The service refused `accessToken`: it is not sent again until a reconnect replaces it.
    void markRefused(const QUuid& id, const QString& accessToken)
    {
        m_connections.markRefused(id, accessToken);
    }

    /// Sets the provider's forgetRow and forgetAll to remove the cached signals of a row (the
    /// user-defaults key `cachePrefix` + the row's `idColumn`, and its time stamp) and of all.
    static void forgetCachedSignals(ConnectionProvider& provider, UserDefaults& defaults,
                                    const QString& cachePrefix, const QString& idColumn);
    /// Extends the provider's forgetRow to remove a removed row's settings, kept by a `Settings`
    /// store over the user defaults. A sign-out keeps them.
    template <typename Settings>
    static void forgetRemovedRowSettings(ConnectionProvider& provider, UserDefaults& defaults)
    {
        UserDefaults* store = &defaults;
        provider.forgetRow = [store, forgetRow = provider.forgetRow](const QJsonObject& row) {
            forgetRow(row);
            if (const auto id = json::parseUuid(row.value(QStringLiteral("id")).toString()))
                Settings(*store).remove(*id);
        };
    }
    /// As forgetRemovedRowSettings(), and a sign-out removes all settings too.
    template <typename Settings>
    static void forgetSettings(ConnectionProvider& provider, UserDefaults& defaults)
    {
        forgetRemovedRowSettings<Settings>(provider, defaults);
        UserDefaults* store = &defaults;
        provider.forgetAll = [store, forgetAll = provider.forgetAll] {
            forgetAll();
            Settings(*store).removeAll();
        };
    }

Q_SIGNALS:
    void stateChanged();

protected:
    ServiceAuthManager(ConnectionProvider provider, SupabaseManager& supabase, HttpClient& http,
                       UserDefaults& defaults, NotificationCenter& center, const Clock& clock,
                       ConnectionManager::OpenBrowser openBrowser, QUrl apiBaseUrl,
                       QObject* parent);

    HttpClient& http() { return m_http; }
    const QUrl& apiBaseUrl() const { return m_apiBaseUrl; }

private:
    ConnectionManager m_connections;
    HttpClient& m_http;
    QUrl m_apiBaseUrl;
};

} // namespace ovra
