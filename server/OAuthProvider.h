#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

namespace ovra::server {

/// One service whose OAuth exchange runs in ovra-server ("<name>-oauth" functions): the client
/// registered with it and its endpoints. Without a client id the provider is switched off.
struct OAuthProvider
{
    /// "slack", "microsoft", "notion", "linear", "todoist" or "ticktick": the callback host
    /// (ovra://<name>) and, with "-oauth", the function name.
    QString name;
    /// Human name for messages ("Microsoft 365").
    QString title;
    QString clientId;
    /// Optional where the provider takes PKCE alone (a public client).
    QString clientSecret;
    QUrl authorizeUrl;
    QUrl tokenUrl;
    /// Empty when the token answer itself names the account.
    QUrl userInfoUrl;
    /// Separated as the provider expects them (spaces or commas).
    QString scopes;
    /// Slack: the scopes of the user token handed to the app.
    QString userScopes;
    /// Sends a S256 code challenge and its verifier.
    bool pkce = false;
    /// Slack: hand the token over by a single-use session key (true) or in the callback itself.
    bool slackSessionKey = true;

    QString function() const { return name + QStringLiteral("-oauth"); }
    bool isConfigured() const { return !clientId.isEmpty(); }

    /// The six providers with their documented endpoints and no client.
    static QList<OAuthProvider> defaults();
    /// defaults() overlaid with `file` (a JSON object of provider name -> settings; missing or
    /// unreadable is no settings) and then with OVRA_SERVER_<NAME>_* variables of `env`.
    /// Returns the problem instead when the file or a URL is malformed.
    static QList<OAuthProvider> load(const QString& file, const QProcessEnvironment& env,
                                     QString* problem);
};

} // namespace ovra::server
