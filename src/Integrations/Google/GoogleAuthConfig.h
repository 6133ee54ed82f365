#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace ovra {

/// Where Google's OAuth endpoints are and which client this app signs in as. The client id
/// and secret come from the environment or the config folder, never from the build.
class GoogleAuthConfig
{
public:
    using Lookup = std::function<std::optional<QString>(const QString& key)>;

    struct Endpoints
    {
        QUrl authorization;
        QUrl token;
        QUrl revocation;
    };

    /// The endpoints under two bases: the consent page's host and the token service's host.
    static Endpoints endpointsAt(const QUrl& accountsBase, const QUrl& oauthBase);
    /// Google's own endpoints, or those under the bases that GOOGLE_ACCOUNTS_URL and
    /// GOOGLE_OAUTH_URL name.
    static Endpoints configuredEndpoints();

    /// The environment, then google.json, then secrets.json of the config folder; empty values
    /// count as missing. Logs where the key was found, never its value.
    static std::optional<QString> configValue(const QString& key);

    explicit GoogleAuthConfig(Endpoints endpoints = configuredEndpoints(),
                              Lookup lookup = &GoogleAuthConfig::configValue);

    const Endpoints& endpoints() const { return m_endpoints; }
    /// GOOGLE_CLIENT_ID, or "" when none is configured. Kept once found; a miss is looked up
    /// again on the next call.
    QString clientID() const;
    /// GOOGLE_CLIENT_SECRET, looked up on every call.
    std::optional<QString> clientSecret() const;

private:
    Endpoints m_endpoints;
    Lookup m_lookup;
    mutable QString m_clientID;
};

} // namespace ovra
