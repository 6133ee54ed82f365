#include "OAuthFunctions.h"

#include "Clock.h"
#include "Crypto.h"
#include "HttpClient.h"
#include "Log.h"
#include "OAuthFailure.h"
#include "RequestCookie.h"
#include "RestError.h"
#include "RestService.h"
#include "Sqlite.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ovra::server {

namespace {
using Pair = QPair<QString, QString>;
using Pairs = QList<Pair>;

QString queryValue(const QUrlQuery& query, const QString& key)
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

/// A 302 to `location`, with a link for browsers that stop at it (custom schemes).
ApiResponse redirect(const QByteArray& location)
{
    ApiResponse r;
    r.status = 302;
    r.contentType = "text/html; charset=utf-8";
    r.headers.append({"Location", location});
    r.headers.append({QByteArray("Cache-Control"), QByteArray("no-store")});
    r.body = "<!doctype html><meta charset=\"utf-8\"><title>Ovra</title><p><a href=\"" +
             QString::fromLatin1(location).toHtmlEscaped().toUtf8() + "\">Continue</a></p>";
    return r;
}

/// The app's callback; it carries the connect's state back, so the app can tell its own
/// connect's outcome from a link anyone could have opened.
ApiResponse toApp(const OAuthProvider& provider, Pairs pairs, const QString& state)
{
    if (!state.isEmpty())
        pairs.append({"state", state});
    return redirect("ovra://" + provider.name.toLatin1() + '?' + HttpClient::formEncode(pairs));
}

ApiResponse failure(const OAuthProvider& provider, const OAuthFailure& why, const QString& state)
{
    log::warning("Server", provider.function() + ": connection not made (" + why.reason + ')');
    if (provider.oneErrorText)
        return toApp(provider, {{"error", why.details.isEmpty() ? why.reason : why.details}},
                     state);
    return toApp(provider, {{"status", "error"}, {"reason", why.reason}, {"details", why.details}},
                 state);
}

// Each state has a cookie of its own, so two sign-ins in one browser do not clash.
QByteArray cookieName(const QString& state)
{
    return "ovra_oauth_" + Crypto::sha256(state.toUtf8()).toHex().left(16);
}

QByteArray challenge(const QByteArray& verifier)
{
    return Crypto::sha256(verifier).toBase64(QByteArray::Base64UrlEncoding |
                                             QByteArray::OmitTrailingEquals);
}

/// A page for the browser when no sign-in can start now; `Retry-After` in seconds.
ApiResponse unavailable(int status, const QString& text, int retryAfter)
{
    ApiResponse r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.headers.append({"Retry-After", QByteArray::number(retryAfter)});
    r.headers.append({QByteArray("Cache-Control"), QByteArray("no-store")});
    r.body = "<!doctype html><meta charset=\"utf-8\"><title>Ovra</title><p>" +
             text.toHtmlEscaped().toUtf8() + "</p>";
    return r;
}

const OAuthFailure kBadState{
    "invalid_state",
    "This sign-in link is unknown, already used, expired or was opened in another browser. "
    "Connect again from Ovra."};

/// A session key the caller cannot trade: unknown, used, expired, or not theirs.
ApiResponse unknownSession(const OAuthProvider& provider)
{
    return ApiResponse::json(
        200, QJsonObject{{"ok", false},
                         {"error", "The session key is unknown, used or expired. Connect " +
                                       provider.title + " again."}});
}

/// What the app's callback said of a saved row before the hand-over: the success items.
QJsonObject successItems(const ProviderAccount& account, const QString& rowId)
{
    QJsonObject items{{"status", "success"}};
    for (const auto& [key, value] : account.callback) {
        const QString v = value == "$row_id" ? rowId : value;
        if (!v.isEmpty())
            items.insert(key, v);
    }
    return items;
}

QJsonArray enabledServices(const QJsonArray& rows, const OAuthProvider& provider,
                           const QString& service)
{
    const QJsonObject metadata = rows.first().toObject().value("metadata").toObject();
    // A row without a list has all services on.
    QJsonArray services = metadata.contains("enabled_services")
                              ? metadata.value("enabled_services").toArray()
                              : QJsonArray::fromStringList(provider.services);
    if (!services.contains(service))
        services.append(service);
    return services;
}
} // namespace

OAuthFunctions::OAuthFunctions(const ServerOptions& options, RestService& rest,
                               QNetworkAccessManager& network, const Clock& clock)
    : m_providers(options.oauthProviders), m_rest(rest), m_clock(clock),
      m_exchange(network, clock, options.oauthExchangeSeconds), m_states(clock), m_sessions(clock),
      m_browserRequests(clock, options.oauthBrowserRequestsPerWindow, options.signInWindowSeconds)
{}

const OAuthProvider* OAuthFunctions::provider(const QString& function) const
{
    for (const OAuthProvider& p : m_providers)
        if (p.function() == function)
            return &p;
    return nullptr;
}

QUrl OAuthFunctions::functionUrl(const OAuthProvider& provider, const QString& route) const
{
    QUrl url = m_publicUrl;
    url.setPath(url.path().chopped(url.path().endsWith('/') ? 1 : 0) + "/functions/v1/" +
                provider.function() + '/' + route);
    return url;
}

QCoro::Task<ApiResponse> OAuthFunctions::handle(const OAuthProvider& provider, Request request)
{
    const bool tokensToApp = provider.delivery == OAuthProvider::Delivery::App;
    if (!provider.isConfigured()) {
        const QString why =
            QStringLiteral("The %1 function is not available on the local back end until %2 is "
                           "configured: set OVRA_SERVER_%3_CLIENT_ID (see ovra-server --help).")
                .arg(provider.function(), provider.title, provider.name.toUpper());
        co_return ApiResponse::plainError(501, why);
    }
    const bool browserRoute = request.route == "authorize" || request.route == "callback";
    if (browserRoute && !m_browserRequests.take(request.client.toString()))
        co_return unavailable(429,
                              "Too many sign-in pages were opened from this address. Wait a few "
                              "minutes, then connect again from Ovra.",
                              60);
    if (request.route == "start-url")
        co_return startUrl(provider, request);
    if (request.route == "authorize")
        co_return authorize(provider, request);
    if (request.route == "callback")
        co_return co_await callback(provider, std::move(request));
    if (request.route == "claim" && !tokensToApp && request.method == "POST")
        co_return claim(provider, request);
    if (request.route == "token" && tokensToApp)
        co_return sessionToken(provider, request);
    if (request.route == "refresh" && provider.serverRefresh && request.method == "POST")
        co_return co_await refresh(provider, std::move(request));
    co_return ApiResponse::plainError(404, "Unknown route of " + provider.function() + '.');
}

ApiResponse OAuthFunctions::startUrl(const OAuthProvider& provider, const Request& request)
{
    if (!request.keyed)
        return ApiResponse::json(401, QJsonObject{{"message", "Invalid JWT"}});
    if (!request.caller)
        return ApiResponse::plainError(401, "Sign in to Ovra to connect " + provider.title + '.');
    PendingAuthorization pending{provider.name, request.caller->userId};
    if (!provider.services.isEmpty()) {
        pending.service = queryValue(request.query, "service");
        if (!provider.services.contains(pending.service))
            return ApiResponse::plainError(400, "The service is \"" +
                                                    provider.services.join("\" or \"") + "\".");
    }
    if (provider.pkce)
        pending.verifier = randomToken(48).toLatin1();
    const QString state = m_states.create(pending);
    QUrl authUrl = functionUrl(provider, "authorize");
    authUrl.setQuery(HttpClient::formEncode({{"state", state}}));
    const QDateTime expires = m_clock.now().toUTC().addSecs(OAuthStateStore::kLifetimeSeconds);
    return ApiResponse::json(200, QJsonObject{{"ok", true},
                                              {"auth_url", authUrl.toString(QUrl::FullyEncoded)},
                                              {"state", state},
                                              {"expires_at", expires.toString(Qt::ISODate)}});
}

ApiResponse OAuthFunctions::authorize(const OAuthProvider& provider, const Request& request)
{
    const QString state = queryValue(request.query, "state");
    const auto pending = m_states.open(state, provider.name);
    if (!pending)
        return failure(provider, kBadState, state);

    Pairs query{{"client_id", provider.clientId}, {"response_type", "code"}, {"state", state}};
    if (provider.sendsRedirectUri)
        query.append({"redirect_uri", functionUrl(provider, "callback").toString()});
    if (!provider.scopes.isEmpty())
        query.append({"scope", provider.scopes});
    if (!provider.userScopes.isEmpty())
        query.append({"user_scope", provider.userScopes});
    query += provider.authorizeExtras;
    if (!pending->verifier.isEmpty())
        query += Pairs{{"code_challenge", QString::fromLatin1(challenge(pending->verifier))},
                       {"code_challenge_method", "S256"}};
    QByteArray target = provider.authorizeUrl.toEncoded();
    target += (provider.authorizeUrl.hasQuery() ? '&' : '?') + HttpClient::formEncode(query);

    ApiResponse r = redirect(target);
    r.headers.append({"Set-Cookie", cookieName(state) + '=' + pending->browser +
                                        "; Path=" + functionUrl(provider, {}).path().toUtf8() +
                                        "; Max-Age=600; HttpOnly; SameSite=Lax"});
    return r;
}

QCoro::Task<ApiResponse> OAuthFunctions::callback(const OAuthProvider& provider, Request request)
{
    const QString state = queryValue(request.query, "state");
    const auto pending =
        m_states.take(state, provider.name, requestCookie(request.cookies, cookieName(state)));
    if (!pending)
        co_return failure(provider, kBadState, state);
    const QString error = queryValue(request.query, "error");
    if (!error.isEmpty()) {
        const QString description = queryValue(request.query, "error_description").left(300);
        co_return failure(provider,
                          {error.left(64), description.isEmpty()
                                               ? provider.title + " did not grant access."
                                               : description},
                          state);
    }
    const QString code = queryValue(request.query, "code");
    if (code.isEmpty())
        co_return failure(
            provider, {"invalid_request", provider.title + " sent no authorization code."}, state);

    ProviderAccount account;
    try {
        account = co_await m_exchange.connect(provider, code, functionUrl(provider, "callback"),
                                              pending->verifier, pending->service);
    } catch (const OAuthFailure& why) {
        co_return failure(provider, why, state);
    }
    log::info("Server",
              provider.function() + ": an account was authorized for user " + pending->userId);
    // Never the token nor the account's names: the ovra:// address reaches the app on its
    // command line, which every local user can read. And no row yet: whoever consented in
    // this browser need not be the user who asked for the link, so only that user's app,
    // which the hand-over reaches when the browser was theirs, gets it saved.
    const QString session =
        m_sessions.put({provider.name, pending->service, std::move(account)}, pending->userId);
    co_return toApp(provider, {{"session", session}}, state);
}

ApiResponse OAuthFunctions::claim(const OAuthProvider& provider, const Request& request)
{
    if (!request.caller)
        return ApiResponse::plainError(401, "Sign in to Ovra to connect " + provider.title + '.');
    const QString userId = request.caller->userId;
    const QString key = queryValue(request.query, "session");
    auto taken = m_sessions.take(key, provider.name, userId);
    if (!taken)
        return unknownSession(provider);
    // Saving fills in the row: what goes back on a failure is the result as it was.
    ProviderAccount account = taken->result.account;
    try {
        const QString rowId = saveConnection(provider, account, userId, taken->result.service);
        log::info("Server", provider.function() + ": connected an account for user " + userId);
        return ApiResponse::json(
            200, QJsonObject{{"ok", true}, {"callback", successItems(account, rowId)}});
    } catch (const RestError&) {
    } catch (const SqliteError&) {
    }
    // The app may claim again without another trip through the provider.
    m_sessions.putBack(key, std::move(*taken));
    log::warning("Server", provider.function() + ": connection not made (server_error)");
    return ApiResponse::json(
        500, QJsonObject{{"ok", false}, {"error", "The connection could not be saved."}});
}

QString OAuthFunctions::saveConnection(const OAuthProvider& provider, ProviderAccount& account,
                                       const QString& userId, const QString& service)
{
    const Caller caller{userId};
    const QString remoteKey = account.conflictKey.last();
    if (!provider.services.isEmpty()) {
        // Connecting the other service of an account already here keeps the first one on.
        QUrlQuery existing;
        existing.addQueryItem("select", "metadata");
        existing.addQueryItem(remoteKey, "eq." + account.row.value(remoteKey).toString());
        const ApiResponse found = m_rest.handle("GET", account.table, existing, {}, {}, caller);
        const QJsonArray rows = QJsonDocument::fromJson(found.body).array();
        if (found.status == 200 && !rows.isEmpty()) {
            QJsonObject metadata = account.row.value("metadata").toObject();
            metadata.insert("enabled_services", enabledServices(rows, provider, service));
            account.row.insert("metadata", metadata);
        }
    }
    QJsonObject row = account.row;
    row.insert("user_id", userId);
    QUrlQuery upsert;
    upsert.addQueryItem("on_conflict", account.conflictKey.join(','));
    const ApiResponse saved = m_rest.handle(
        "POST", account.table, upsert, "resolution=merge-duplicates,return=representation",
        QJsonDocument(row).toJson(QJsonDocument::Compact), caller);
    const QJsonArray rows = QJsonDocument::fromJson(saved.body).array();
    if (saved.status >= 300 || rows.isEmpty())
        throw RestError(saved.status, "XX000", "connection row not saved");
    return rows.first().toObject().value("id").toString();
}

QCoro::Task<ApiResponse> OAuthFunctions::refresh(const OAuthProvider& provider, Request request)
{
    if (!request.caller)
        co_return ApiResponse::plainError(401, "Sign in to Ovra to renew a connection.");
    const QString id = queryValue(request.query, "connection_id");
    const Caller caller = *request.caller;
    const QString table = provider.name + "_connections";
    // Read as the caller: another user's row is not found.
    QUrlQuery byId;
    byId.addQueryItem("id", "eq." + id);
    QUrlQuery read = byId;
    read.addQueryItem("select", "refresh_token");
    const ApiResponse found = m_rest.handle("GET", table, read, {}, {}, caller);
    const QJsonArray rows = QJsonDocument::fromJson(found.body).array();
    if (found.status != 200 || rows.isEmpty())
        co_return ApiResponse::plainError(404, "No such connection.");
    const QString refreshToken = rows.first().toObject().value("refresh_token").toString();
    if (refreshToken.isEmpty())
        co_return ApiResponse::json(401, QJsonObject{{"ok", false}, {"error", "invalid_grant"}});
    OAuthExchange::Refreshed refreshed;
    try {
        refreshed = co_await m_exchange.refresh(provider, refreshToken);
    } catch (const OAuthFailure& why) {
        co_return ApiResponse::json(502, QJsonObject{{"ok", false}, {"error", why.details}});
    }
    if (refreshed.refused)
        co_return ApiResponse::json(401, QJsonObject{{"ok", false}, {"error", "invalid_grant"}});
    const QDateTime now = m_clock.now().toUTC();
    QJsonObject tokens = refreshed.tokens;
    // A provider that keeps the refresh token answers without one.
    if (!tokens.value("refresh_token").isString())
        tokens.insert("refresh_token", refreshToken);
    QJsonObject columns = ProviderAccount::tokenColumns(tokens, now);
    columns.insert("updated_at", now.toString(Qt::ISODate));
    const ApiResponse saved =
        m_rest.handle("PATCH", table, byId, "return=minimal",
                      QJsonDocument(columns).toJson(QJsonDocument::Compact), caller);
    if (saved.status >= 300)
        co_return ApiResponse::json(
            500, QJsonObject{{"ok", false}, {"error", "The tokens could not be saved."}});
    co_return ApiResponse::json(200, QJsonObject{{"ok", true},
                                                 {"access_token", columns.value("access_token")},
                                                 {"expires_at", columns.value("expires_at")}});
}

ApiResponse OAuthFunctions::sessionToken(const OAuthProvider& provider, const Request& request)
{
    // The key travels in the ovra:// address, which other local users can read in the
    // launched app's arguments: it is worth nothing without the token of the user whose
    // connect made it.
    if (!request.caller)
        return ApiResponse::plainError(401, "Sign in to Ovra to connect " + provider.title + '.');
    const auto taken = m_sessions.take(queryValue(request.query, "session"), provider.name,
                                       request.caller->userId);
    if (!taken)
        return unknownSession(provider);
    const SlackGrant& grant = taken->result.account.slack;
    return ApiResponse::json(200, QJsonObject{{"ok", true},
                                              {"access_token", grant.accessToken},
                                              {"token_type", grant.tokenType},
                                              {"scope", grant.scope},
                                              {"team_id", grant.teamId},
                                              {"team_name", grant.teamName},
                                              {"user_id", grant.userId}});
}

} // namespace ovra::server
