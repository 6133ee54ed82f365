#include "ConnectFlow.h"

#include "BackendFunction.h"
#include "ErrorText.h"
#include "HttpClient.h"
#include "Json.h"
#include "Log.h"
#include "SupabaseAuth.h"
#include "SupabaseClient.h"
#include "SupabaseManager.h"

#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>
#include <utility>

namespace ovra {
namespace {

constexpr qsizetype kLoggedBodyLength = 500;

/// A connect's failure text: the function's {"error": "..."} or "HTTP <status>".
QString failureText(const HttpResult& reply)
{
    const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
    if (const QJsonValue error = body.value(QStringLiteral("error")); error.isString())
        return error.toString();
    return QStringLiteral("HTTP %1").arg(reply.status);
}

} // namespace

ConnectFlow::ConnectFlow(const ConnectionProvider& provider, SupabaseManager& supabase,
                         HttpClient& http, OpenBrowser openBrowser, QObject* parent)
    : QObject(parent), m_provider(provider), m_supabase(supabase), m_http(http),
      m_openBrowser(std::move(openBrowser))
{}

ConnectFlow::~ConnectFlow()
{
    m_lifetime.cancel();
}

QCoro::Task<ConnectionCallbackResult> ConnectFlow::run(QList<QPair<QString, QString>> query,
                                                       SessionScope scope)
{
    const QString component = m_provider.component;
    const QUrl url = co_await callback(std::move(query), scope);
    // A success brings a key alone; what it stands for is this user's to claim.
    const QString sessionKey =
        QUrlQuery(url).queryItemValue(QStringLiteral("session"), QUrl::FullyDecoded);
    ConnectionCallbackResult result;
    if (sessionKey.isEmpty()) {
        result = ConnectionCallbackResult::fromUrl(url, m_provider.callbackIdKey,
                                                   m_provider.callbackNameKey);
        // Without a key the address can only bring a failure: a success the back end has not
        // handed over connects nothing.
        if (result.isSuccess())
            throw OAuthError::make(OAuthError::Case::invalidResponse);
    } else {
        result = co_await claim(sessionKey, std::move(scope));
    }
    if (!result.isSuccess()) {
        log::error(component, QStringLiteral("Callback error: ") +
                                  result.error.value_or(QStringLiteral("unknown")));
        throw OAuthError::authorizationDenied(
            result.errorDetails.value_or(result.error.value_or(QStringLiteral("Unknown error"))));
    }
    const QString name = result.name ? redact::text(*result.name) : QStringLiteral("unknown");
    log::info(component,
              QStringLiteral("Callback success - %1: %2").arg(m_provider.callbackNoun, name));
    const QString noun =
        m_provider.connectedNoun.isEmpty() ? m_provider.callbackNoun : m_provider.connectedNoun;
    log::info(component, QStringLiteral("OAuth successful for %1: %2").arg(noun, name));
    co_return result;
}

QCoro::Task<QUrl> ConnectFlow::callback(QList<QPair<QString, QString>> query, SessionScope scope)
{
    const QString component = m_provider.component;
    // The connect belongs to the session it began in: a sign-out ends it wherever it is, and
    // it opens no browser and waits for nothing afterwards.
    const auto ensureSession = [&scope] {
        if (!scope.isActive())
            throw OAuthError::make(OAuthError::Case::notAuthenticated);
    };
    ensureSession();
    QPointer<ConnectFlow> self(this);
    const QString userToken = co_await sessionToken();
    if (!self)
        throw OAuthError::make(OAuthError::Case::userCancelled);
    ensureSession();
    const Authorization authorization = co_await fetchAuthorizationUrl(userToken, std::move(query));
    if (!self)
        throw OAuthError::make(OAuthError::Case::userCancelled);
    ensureSession();
    log::info(component,
              QStringLiteral("Opening browser for %1 authorization").arg(m_provider.serviceName));
    CallbackWait::openBrowser(m_openBrowser, authorization.url);
    // The state the back end gave this connect; its callback carries it back.
    const QUrl url = co_await m_wait.wait(authorization.state, scope, m_callbackTimeout);
    ensureSession();
    co_return url;
}

QCoro::Task<QString> ConnectFlow::sessionToken()
{
    const QString component = m_provider.component;
    const bool signedIn = m_supabase.isAuthenticated() && m_supabase.currentUser().has_value();
    log::info(component, QStringLiteral("Checking Supabase auth status: %1")
                             .arg(signedIn ? QStringLiteral("true") : QStringLiteral("false")));
    if (!signedIn) {
        log::error(component, QStringLiteral("User is not authenticated with Supabase"));
        throw OAuthError::make(OAuthError::Case::notAuthenticated);
    }
    log::info(component, QStringLiteral("Getting Supabase session..."));
    std::optional<SupabaseSession> session;
    try {
        session = co_await m_supabase.client().auth().session();
    } catch (const std::exception& e) {
        log::error(component,
                   QStringLiteral("Failed to get Supabase session: ") + loggableError(e));
    }
    if (!session)
        throw OAuthError::make(OAuthError::Case::notAuthenticated);
    log::info(component, QStringLiteral("Got session for user: ") + session->user.idString());
    log::info(
        component,
        QStringLiteral("Got Supabase access token (length: %1)").arg(session->accessToken.size()));
    co_return session->accessToken;
}

QCoro::Task<ConnectionCallbackResult> ConnectFlow::claim(QString sessionKey, SessionScope scope)
{
    const QString component = m_provider.component;
    QPointer<ConnectFlow> self(this);
    // The key is worth something to the connect's user alone, and only while their session
    // lasts: a sign-out since the callback ends the connect unclaimed.
    if (!scope.isActive())
        throw OAuthError::make(OAuthError::Case::notAuthenticated);
    log::info(component, QStringLiteral("Claiming the connection with its session key..."));
    // Named, not temporaries of the co_await expression, which g++ 12 cannot build.
    QList<QPair<QString, QString>> query{{QStringLiteral("session"), sessionKey}};
    const HttpResult reply =
        co_await callFunction(QByteArray("POST"), QStringLiteral("claim"), query, scope.token());
    if (!self)
        throw OAuthError::make(OAuthError::Case::userCancelled);
    if (!scope.isActive())
        throw OAuthError::make(OAuthError::Case::notAuthenticated);
    if (reply.isTransportError())
        throw OAuthError::networkError(HttpClient::errorName(*reply.error));
    // The body names the account: only the status is logged.
    log::info(component, QStringLiteral("Claim response status: %1").arg(reply.status));
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    if (reply.status != 200 || !answer.value(QStringLiteral("ok")).toBool())
        throw OAuthError::tokenExchangeFailed(failureText(reply));
    const QJsonValue items = answer.value(QStringLiteral("callback"));
    if (!items.isObject())
        throw OAuthError::make(OAuthError::Case::invalidResponse);
    co_return ConnectionCallbackResult::fromItems(items.toObject(), m_provider.callbackIdKey,
                                                  m_provider.callbackNameKey);
}

QCoro::Task<ConnectFlow::Authorization>
ConnectFlow::fetchAuthorizationUrl(QString userToken, QList<QPair<QString, QString>> query)
{
    const QString component = m_provider.component;
    HttpRequest request;
    request.url = backendFunction::address(m_supabase, m_provider.function,
                                           QStringLiteral("start-url"), query);
    request.timeout = kRequestTimeout;
    // The query may name the service only; the URL carries no secret.
    log::info(component, QStringLiteral("Fetching OAuth URL from: ") +
                             request.url.toString(QUrl::RemoveQuery));
    const HttpResult reply = co_await backendFunction::sendAsUser(
        m_supabase, m_http, std::move(request), userToken, m_lifetime);
    if (reply.isTransportError())
        throw OAuthError::networkError(HttpClient::errorName(*reply.error));
    log::info(component, QStringLiteral("HTTP response status: %1").arg(reply.status));
    if (reply.status == 401) {
        log::error(component, QStringLiteral("Got 401 Unauthorized from Edge Function"));
        throw OAuthError::make(OAuthError::Case::notAuthenticated);
    }
    if (reply.status == 429)
        throw OAuthError::rateLimited(std::nullopt);
    if (reply.status != 200) {
        // An error body holds no state or URL, so it may help at debug level.
        log::debug(component, QStringLiteral("Response body: ") +
                                  QString::fromUtf8(reply.body.left(kLoggedBodyLength)));
        // 501: the back end has no client of the service, which a later try will not change.
        throw OAuthError::tokenExchangeFailed(
            failureText(reply), reply.status == 501 ? ErrorKind::Invalid : ErrorKind::Auth);
    }
    const QJsonObject body = json::parseObject(reply.body);
    const bool ok = json::requireBool(body, QStringLiteral("ok"));
    const QString authUrl = json::requireString(body, QStringLiteral("auth_url"));
    const QString state = json::requireString(body, QStringLiteral("state"));
    json::requireString(body, QStringLiteral("expires_at"));
    const QUrl url(authUrl, QUrl::StrictMode);
    if (!ok || !url.isValid() || url.scheme().isEmpty() || state.isEmpty())
        throw OAuthError::make(OAuthError::Case::invalidResponse);
    co_return Authorization{url, state};
}

void ConnectFlow::handleCallback(const QUrl& url)
{
    const QString component = m_provider.component;
    // The query carries the outcome and names; only where it came in is logged.
    log::info(component, QStringLiteral("Received callback URL: ") +
                             url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment));
    if (!m_wait.isWaiting()) {
        log::info(component, QStringLiteral("No connect is waiting; callback dropped"));
        return;
    }
    // Only the waiting connect's own state counts: a link without it, or with another
    // connect's, is dropped and the wait goes on.
    if (!m_wait.deliver(url))
        log::warning(component, QStringLiteral("Callback of another connect dropped"));
}

QCoro::Task<HttpResult> ConnectFlow::callFunction(QByteArray method, QString route,
                                                  QList<QPair<QString, QString>> query,
                                                  CancelToken cancel)
{
    return backendFunction::call(m_supabase, m_http, m_provider.function, std::move(method),
                                 std::move(route), std::move(query), std::move(cancel));
}

} // namespace ovra
