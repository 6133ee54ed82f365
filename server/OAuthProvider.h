#pragma once

#include "ProviderAccount.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace ovra::server {

/// One service whose OAuth exchange runs in ovra-server ("<name>-oauth" functions): the client
/// registered with it, its endpoints and how its exchange differs from the plain one. Without a
/// client id the provider is switched off.
struct OAuthProvider
{
    /// How the client proves itself at the token endpoint: in the form, or as HTTP Basic
    /// credentials.
    enum class ClientAuth
    {
        Form,
        Basic
    };
    /// How the account is learned: from the token answer alone, or from `userInfoUrl` (a GET, or
    /// a POST of `identityQuery` as JSON).
    enum class Identity
    {
        InTokenAnswer,
        Get,
        Post
    };
    /// Where the tokens go: into a connection row of the user whose app asked for the start
    /// address, or to that user's app itself, which keeps them.
    enum class Delivery
    {
        ConnectionRow,
        App
    };
    /// Builds the account from the token and identity answers; `service` is one of `services`.
    using AccountBuilder = ProviderAccount (*)(const OAuthProvider& provider,
                                               const QJsonObject& tokens,
                                               const QJsonObject& identity, const QString& service,
                                               const QDateTime& now);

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
    /// Added to the authorize address as they stand.
    QList<QPair<QString, QString>> authorizeExtras;
    /// False where the provider knows the callback registered with the client alone.
    bool sendsRedirectUri = true;
    ClientAuth clientAuth = ClientAuth::Form;
    /// The code is traded with a JSON body instead of a form.
    bool jsonTokenRequest = false;
    /// The code's trade names the scopes again.
    bool scopeInTokenRequest = false;
    Identity identity = Identity::InTokenAnswer;
    QByteArray identityQuery;
    AccountBuilder account = nullptr;
    /// Services the app connects one at a time under one account: the start address names one,
    /// the row keeps which are on.
    QStringList services;
    /// The app has its row's tokens renewed here with the server's client secret.
    bool serverRefresh = false;
    Delivery delivery = Delivery::ConnectionRow;
    /// The app's callback reports a failure as one "error" text, not a reason and details.
    bool oneErrorText = false;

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
