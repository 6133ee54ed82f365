#pragma once

#include "ApiResponse.h"
#include "Caller.h"
#include "ConnectSessionStore.h"
#include "OAuthExchange.h"
#include "OAuthProvider.h"
#include "OAuthStateStore.h"
#include "RateLimiter.h"
#include "ServerOptions.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QUrl>
#include <QUrlQuery>
#include <optional>

class QNetworkAccessManager;

namespace ovra {
class Clock;
} // namespace ovra

namespace ovra::server {

class RestService;

/// The providers' OAuth functions, "/functions/v1/<provider>-oauth/<route>":
///   start-url  the signed-in app asks for an authorization address; the state it carries
///              records the user;
///   authorize  the browser opens it: the state is tied to that browser by a cookie and the
///              browser sent on to the provider;
///   callback   the provider sends the browser back: code traded, account read and kept for
///              the state's user behind a single-use session key, browser sent to
///              ovra://<provider>?session=<key>&state=<the connect's state>, so the app can
///              tell its own connect's outcome from a forgery; nothing is saved yet, as the
///              browser that consented need not be that user's;
///   claim      POST, the five services with a connection row: the signed-in app trades its
///              session key, when the key was made for that user, and the row is saved for
///              them; the answer holds what the callback said of the row before; a key whose
///              row was not saved stays good for another claim until it expires;
///   token      Slack: the signed-in app trades its single-use session key for the grant, when
///              the key was made for that user;
///   refresh    server refresh, POST: the signed-in app has the tokens of one of its connection
///              rows (?connection_id=) renewed with the server's client secret, which it never
///              sees.
/// The routes browsers open without a key (authorize, callback) are limited per client address.
class OAuthFunctions
{
public:
    struct Request
    {
        QByteArray method = "GET";
        QString route;
        QUrlQuery query;
        /// Presented the anon key or a valid user token as bearer, as the gateway asks.
        bool keyed = false;
        std::optional<Caller> caller;
        QByteArray cookies;
        /// The client's address (behind a trusted proxy, the one it forwarded).
        QHostAddress client;
    };

    /// The providers, the browser routes' limit and the exchange's deadline come from `options`.
    OAuthFunctions(const ServerOptions& options, RestService& rest, QNetworkAccessManager& network,
                   const Clock& clock);

    /// The provider whose function is `function` ("linear-oauth"), or nullptr.
    const OAuthProvider* provider(const QString& function) const;
    /// The address browsers reach this server at; callbacks are built on it.
    void setPublicUrl(const QUrl& url) { m_publicUrl = url; }
    QCoro::Task<ApiResponse> handle(const OAuthProvider& provider, Request request);

private:
    ApiResponse startUrl(const OAuthProvider& provider, const Request& request);
    ApiResponse authorize(const OAuthProvider& provider, const Request& request);
    QCoro::Task<ApiResponse> callback(const OAuthProvider& provider, Request request);
    ApiResponse claim(const OAuthProvider& provider, const Request& request);
    ApiResponse sessionToken(const OAuthProvider& provider, const Request& request);
    QCoro::Task<ApiResponse> refresh(const OAuthProvider& provider, Request request);
    /// Saves the row for `userId` and returns its id.
    QString saveConnection(const OAuthProvider& provider, ProviderAccount& account,
                           const QString& userId, const QString& service);
    QUrl functionUrl(const OAuthProvider& provider, const QString& route) const;

    QList<OAuthProvider> m_providers;
    RestService& m_rest;
    const Clock& m_clock;
    OAuthExchange m_exchange;
    OAuthStateStore m_states;
    ConnectSessionStore m_sessions;
    RateLimiter m_browserRequests;
    QUrl m_publicUrl;
};

} // namespace ovra::server
