#include "ConnectionManager.h"

#include "Clock.h"
#include "Crypto.h"
#include "ErrorText.h"
#include "HttpClient.h"
#include "Json.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "SupabaseAuth.h"
#include "SupabaseClient.h"
#include "SupabaseManager.h"
#include "UserDefaults.h"

#include <QJsonDocument>
#include <QPointer>
#include <utility>

namespace ovra {
namespace {

constexpr qsizetype kLoggedBodyLength = 500;

QString uuidText(const QUuid& id)
{
    return json::uuidString(id);
}

/// A connect's failure text: the start-url reply's {"error": "..."} or "HTTP <status>".
QString startUrlFailure(const HttpResult& reply)
{
    const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
    if (const QJsonValue error = body.value(QStringLiteral("error")); error.isString())
        return error.toString();
    return QStringLiteral("HTTP %1").arg(reply.status);
}

/// The function is called with the anon key, the user's own token going in "x-user-token".
HttpHeaders startUrlHeaders(const QString& anonKey, const QString& userToken)
{
    return {{"apikey", anonKey.toUtf8()},
            {"Authorization", "Bearer " + anonKey.toUtf8()},
            {"x-user-token", userToken.toUtf8()},
            {"Content-Type", "application/json"}};
}

} // namespace

ConnectionManager::ConnectionManager(ConnectionProvider provider, SupabaseManager& supabase,
                                     HttpClient& http, UserDefaults& defaults,
                                     NotificationCenter& center, const Clock& clock,
                                     OpenBrowser openBrowser, QObject* parent)
    : QObject(parent), m_provider(std::move(provider)), m_supabase(supabase), m_http(http),
      m_defaults(defaults), m_center(center), m_clock(clock), m_openBrowser(std::move(openBrowser))
{
    QObject::connect(&m_supabase, &SupabaseManager::isAuthenticatedChanged, this,
                     &ConnectionManager::onSignedInChanged);
    if (isSignedIn())
        async::spawn(this, loadFirstRows(m_firstLoad),
                     m_provider.component + QStringLiteral(" first load"));
    else
        m_firstLoad.fulfill(true);
}

ConnectionManager::~ConnectionManager()
{
    m_lifetime.cancel();
}

std::optional<QJsonObject> ConnectionManager::row(const QUuid& id) const
{
    for (const QJsonObject& candidate : m_rows) {
        if (json::parseUuid(candidate.value(QStringLiteral("id")).toString()) == id)
            return candidate;
    }
    return std::nullopt;
}

bool ConnectionManager::isSignedIn() const
{
    return m_supabase.isAuthenticated() && m_supabase.currentUser().has_value();
}

void ConnectionManager::setState(const ConnectionState& state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void ConnectionManager::setRows(QList<QJsonObject> rows)
{
    if (m_rows == rows)
        return;
    m_rows = std::move(rows);
    Q_EMIT rowsChanged();
}

void ConnectionManager::onSignedInChanged()
{
    if (m_supabase.isAuthenticated()) {
        m_firstLoad = {};
        async::spawn(this, loadFirstRows(m_firstLoad),
                     m_provider.component + QStringLiteral(" load after sign-in"));
        return;
    }
    // What this machine kept of the user's connections goes with the session, and so does a
    // connect still waiting: its callback would otherwise count for whoever signs in next.
    forgetAll();
    clearLocalCache();
    if (m_wait) {
        m_wait->slot.fulfill({std::nullopt, OAuthError::make(OAuthError::Case::notAuthenticated)});
        m_wait.reset();
    }
}

QCoro::Task<> ConnectionManager::loadFirstRows(async::OneShot<bool> done)
{
    co_await loadRows();
    done.fulfill(true);
}

QCoro::Task<> ConnectionManager::firstLoad()
{
    // A copy: a sign-in meanwhile replaces the member, not what this call waits for.
    const async::OneShot<bool> load = m_firstLoad;
    co_await load.wait(kRequestTimeout, m_lifetime);
}

QCoro::Task<> ConnectionManager::loadRows()
{
    if (!isSignedIn()) {
        setState(ConnectionState::disconnected());
        setRows({});
        co_return;
    }
    QPointer<ConnectionManager> self(this);
    const quint64 generation = m_generation;
    const QString component = m_provider.component;
    QJsonArray reply;
    try {
        // Named columns only (no tokens), and only the signed-in user's rows.
        reply = co_await m_supabase.client()
                    .from(m_provider.table)
                    .select(m_provider.listColumns)
                    .eq(QStringLiteral("user_id"), m_supabase.currentUserId())
                    .execute();
    } catch (const std::exception& e) {
        if (self && generation == m_generation)
            log::error(
                component,
                QStringLiteral("Failed to load %1: %2").arg(m_provider.listNoun, loggableError(e)));
        co_return;
    }
    // A load that started before a sign-out belongs to a session that is gone.
    if (!self || generation != m_generation)
        co_return;
    QList<QJsonObject> rows;
    try {
        for (qsizetype i = 0; i < reply.size(); ++i) {
            if (!reply.at(i).isObject())
                throw DecodeError(QStringLiteral("[%1]").arg(i), QStringLiteral("not an object"));
            const QJsonObject row = reply.at(i).toObject();
            if (m_provider.checkRow)
                m_provider.checkRow(row);
            rows.append(row);
        }
    } catch (const std::exception& e) {
        log::error(
            component,
            QStringLiteral("Failed to load %1: %2").arg(m_provider.listNoun, loggableError(e)));
        co_return;
    }
    const qsizetype count = rows.size();
    setRows(std::move(rows));
    setState(count > 0 ? ConnectionState::connected(count) : ConnectionState::disconnected());
    log::info(component, QStringLiteral("Loaded %1 %2").arg(count).arg(m_provider.listNoun));
}

QCoro::Task<bool> ConnectionManager::connect(QList<QPair<QString, QString>> query)
{
    QPointer<ConnectionManager> self(this);
    const QString component = m_provider.component;
    QString failure;
    try {
        co_return co_await runConnect(std::move(query));
    } catch (const OAuthError& e) {
        failure = e.errorDescription();
        if (self)
            log::error(component, QStringLiteral("OAuth error: ") + failure);
        // Ended by a later connect, which now owns the state.
        if (self && e.errorCase() == OAuthError::Case::userCancelled && m_wait)
            co_return false;
    } catch (const std::exception& e) {
        failure = loggableError(e);
        if (self)
            log::error(component, QStringLiteral("Error: ") + failure);
    }
    if (self)
        setState(ConnectionState::error(failure));
    co_return false;
}

QCoro::Task<bool> ConnectionManager::runConnect(QList<QPair<QString, QString>> query)
{
    const QString component = m_provider.component;
    log::info(component, query.isEmpty()
                             ? QStringLiteral("Starting OAuth connection flow...")
                             : QStringLiteral("Starting OAuth connection flow for service: %1...")
                                   .arg(query.first().second));
    setState(ConnectionState::connecting());
    const bool signedIn = isSignedIn();
    log::info(component, QStringLiteral("Checking Supabase auth status: %1")
                             .arg(signedIn ? QStringLiteral("true") : QStringLiteral("false")));
    if (!signedIn) {
        log::error(component, QStringLiteral("User is not authenticated with Supabase"));
        throw OAuthError::make(OAuthError::Case::notAuthenticated);
    }
    log::info(component, QStringLiteral("Getting Supabase session..."));
    QPointer<ConnectionManager> self(this);
    std::optional<SupabaseSession> session;
    try {
        session = co_await m_supabase.client().auth().session();
    } catch (const std::exception& e) {
        log::error(component,
                   QStringLiteral("Failed to get Supabase session: ") + loggableError(e));
    }
    if (!self)
        co_return false;
    if (!session)
        throw OAuthError::make(OAuthError::Case::notAuthenticated);
    log::info(component, QStringLiteral("Got session for user: ") + session->user.idString());
    log::info(
        component,
        QStringLiteral("Got Supabase access token (length: %1)").arg(session->accessToken.size()));

    const QUrl authorizationUrl =
        co_await fetchAuthorizationUrl(session->accessToken, std::move(query));
    if (!self)
        co_return false;
    log::info(component,
              QStringLiteral("Opening browser for %1 authorization").arg(m_provider.serviceName));
    if (m_openBrowser)
        m_openBrowser(authorizationUrl);

    const ConnectionCallbackResult result = co_await waitForCallback();
    if (!self)
        co_return false;
    if (!result.isSuccess()) {
        throw OAuthError::authorizationDenied(
            result.errorDetails.value_or(result.error.value_or(QStringLiteral("Unknown error"))));
    }
    log::info(component, QStringLiteral("OAuth successful for %1: %2")
                             .arg(m_provider.rowNoun, result.name ? redact::text(*result.name)
                                                                  : QStringLiteral("unknown")));
    co_await loadRows();
    if (!self)
        co_return false;
    // The connection exists even when the list could not be read: the flow is over.
    if (m_state == ConnectionState::connecting())
        setState(m_rows.isEmpty() ? ConnectionState::disconnected()
                                  : ConnectionState::connected(m_rows.size()));
    m_center.post(m_provider.connectNotification, result.id ? QVariant(*result.id) : QVariant());
    co_return true;
}

QCoro::Task<QUrl> ConnectionManager::fetchAuthorizationUrl(QString userToken,
                                                           QList<QPair<QString, QString>> query)
{
    const QString component = m_provider.component;
    SupabaseClient& client = m_supabase.client();
    HttpRequest request;
    request.url = client.endpoint(QStringLiteral("functions/v1/") +
                                      HttpClient::pathSegment(m_provider.function) +
                                      QStringLiteral("/start-url"),
                                  query);
    request.headers = startUrlHeaders(client.anonKey(), userToken);
    request.timeout = kRequestTimeout;
    // The query may name the service only; the URL carries no secret.
    log::info(component, QStringLiteral("Fetching OAuth URL from: ") +
                             request.url.toString(QUrl::RemoveQuery));
    const HttpResult reply = co_await m_http.send(std::move(request), m_lifetime);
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
        throw OAuthError::tokenExchangeFailed(startUrlFailure(reply));
    }
    const QJsonObject body = json::parseObject(reply.body);
    const bool ok = json::requireBool(body, QStringLiteral("ok"));
    const QString authUrl = json::requireString(body, QStringLiteral("auth_url"));
    json::requireString(body, QStringLiteral("state"));
    json::requireString(body, QStringLiteral("expires_at"));
    const QUrl url(authUrl, QUrl::StrictMode);
    if (!ok || !url.isValid() || url.scheme().isEmpty())
        throw OAuthError::make(OAuthError::Case::invalidResponse);
    co_return url;
}

QCoro::Task<ConnectionCallbackResult> ConnectionManager::waitForCallback()
{
    // One wait at a time: an earlier connect still waiting ends now, cleanly, and finds this
    // wait in place when it wakes.
    std::optional<PendingWait> earlier = std::exchange(m_wait, std::nullopt);
    const PendingWait wait{++m_nextWaitId, {}};
    m_wait = wait;
    if (earlier)
        earlier->slot.fulfill({std::nullopt, OAuthError::make(OAuthError::Case::userCancelled)});
    QPointer<ConnectionManager> self(this);
    // The time limit is this wait's own, so it can never end a later one.
    const std::optional<CallbackOutcome> outcome =
        co_await wait.slot.wait(m_callbackTimeout, m_lifetime);
    if (!self)
        throw OAuthError::make(OAuthError::Case::userCancelled);
    if (m_wait && m_wait->id == wait.id)
        m_wait.reset();
    if (!outcome)
        throw OAuthError::make(OAuthError::Case::timeout);
    if (outcome->error)
        throw *outcome->error;
    co_return *outcome->result;
}

void ConnectionManager::handleCallback(const QUrl& url)
{
    const QString component = m_provider.component;
    // The query carries the outcome and names; only where it came in is logged.
    log::info(component, QStringLiteral("Received callback URL: ") +
                             url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment));
    std::optional<CallbackOutcome> outcome;
    if (!url.isValid()) {
        outcome =
            CallbackOutcome{std::nullopt, OAuthError::make(OAuthError::Case::invalidResponse)};
    } else {
        const ConnectionCallbackResult result = ConnectionCallbackResult::fromUrl(
            url, m_provider.callbackIdKey, m_provider.callbackNameKey);
        if (result.isSuccess()) {
            log::info(component,
                      QStringLiteral("Callback success - %1: %2")
                          .arg(m_provider.callbackNoun, result.name ? redact::text(*result.name)
                                                                    : QStringLiteral("unknown")));
        } else {
            log::error(component, QStringLiteral("Callback error: ") +
                                      result.error.value_or(QStringLiteral("unknown")));
        }
        outcome = CallbackOutcome{result, std::nullopt};
    }
    if (!m_wait) {
        log::info(component, QStringLiteral("No connect is waiting; callback dropped"));
        return;
    }
    m_wait->slot.fulfill(std::move(*outcome));
    m_wait.reset();
}

QCoro::Task<bool> ConnectionManager::removeRows(QString column, QString value, QString failure)
{
    QPointer<ConnectionManager> self(this);
    const QString component = m_provider.component;
    try {
        co_await m_supabase.client().from(m_provider.table).remove().eq(column, value).execute();
    } catch (const std::exception& e) {
        if (self)
            log::error(component, failure + loggableError(e));
        co_return false;
    }
    co_return !self.isNull();
}

QCoro::Task<> ConnectionManager::disconnect(QUuid id)
{
    if (!isSignedIn())
        co_return;
    if (!co_await removeRows(QStringLiteral("id"), uuidText(id),
                             QStringLiteral("Failed to disconnect: ")))
        co_return;
    QPointer<ConnectionManager> self(this);
    log::info(m_provider.component,
              QStringLiteral("Disconnected %1: %2").arg(m_provider.rowNoun, uuidText(id)));
    forgetRow(id);
    co_await loadRows();
    if (!self)
        co_return;
    m_center.post(m_provider.disconnectNotification, QVariant::fromValue(id));
}

QCoro::Task<> ConnectionManager::disconnectAll()
{
    if (!isSignedIn())
        co_return;
    if (!co_await removeRows(QStringLiteral("user_id"), m_supabase.currentUserId(),
                             QStringLiteral("Failed to disconnect all: ")))
        co_return;
    log::info(m_provider.component, QStringLiteral("Disconnected all ") + m_provider.listNoun);
    forgetAll();
    setRows({});
    setState(ConnectionState::disconnected());
    m_center.post(m_provider.disconnectNotification);
}

void ConnectionManager::clearLocalCache()
{
    ++m_generation;
    setRows({});
    setState(ConnectionState::disconnected());
    log::info(m_provider.component, QStringLiteral("Local cache cleared"));
}

QCoro::Task<> ConnectionManager::updateLastSync(QUuid id)
{
    QPointer<ConnectionManager> self(this);
    const QString component = m_provider.component;
    QJsonObject values;
    values.insert(QStringLiteral("last_sync_at"), json::toIso8601(m_clock.now()));
    try {
        co_await updateRow(id, values);
    } catch (const std::exception& e) {
        if (self)
            log::error(component,
                       QStringLiteral("Failed to update last sync: ") + loggableError(e));
    }
}

QCoro::Task<QJsonObject> ConnectionManager::readRow(QUuid id, QString columns)
{
    if (!isSignedIn())
        throw OAuthError::make(OAuthError::Case::notAuthenticated);
    const QJsonArray rows = co_await m_supabase.client()
                                .from(m_provider.table)
                                .select(columns)
                                .eq(QStringLiteral("id"), uuidText(id))
                                .execute();
    if (rows.isEmpty() || !rows.first().isObject())
        throw OAuthError::make(OAuthError::Case::invalidResponse);
    co_return rows.first().toObject();
}

QCoro::Task<> ConnectionManager::updateRow(QUuid id, QJsonObject values)
{
    co_await m_supabase.client()
        .from(m_provider.table)
        .update(values)
        .eq(QStringLiteral("id"), uuidText(id))
        .execute();
}

QCoro::Task<HttpResult> ConnectionManager::callFunction(QByteArray method, QString route,
                                                        QList<QPair<QString, QString>> query,
                                                        CancelToken cancel)
{
    QPointer<ConnectionManager> self(this);
    std::optional<SupabaseSession> session;
    if (isSignedIn())
        session = co_await m_supabase.client().auth().session();
    if (!self || !session)
        throw OAuthError::make(OAuthError::Case::notAuthenticated);
    SupabaseClient& client = m_supabase.client();
    HttpRequest request;
    request.method = method;
    request.url = client.endpoint(QStringLiteral("functions/v1/") +
                                      HttpClient::pathSegment(m_provider.function) +
                                      QLatin1Char('/') + HttpClient::pathSegment(route),
                                  query);
    request.headers = startUrlHeaders(client.anonKey(), session->accessToken);
    request.timeout = kRequestTimeout;
    co_return co_await m_http.send(std::move(request), cancel);
}

QString ConnectionManager::refusedKey(const QUuid& id) const
{
    return QStringLiteral("refusedCredential_") + m_provider.table + QLatin1Char('_') +
           uuidText(id);
}

void ConnectionManager::markRefused(const QUuid& id, const QString& accessToken)
{
    m_defaults.setData(refusedKey(id), Crypto::sha256(accessToken.toUtf8()));
}

bool ConnectionManager::isRefused(const QUuid& id, const QString& accessToken) const
{
    const std::optional<QByteArray> refused = m_defaults.data(refusedKey(id));
    return refused && *refused == Crypto::sha256(accessToken.toUtf8());
}

void ConnectionManager::forgetRow(const QUuid& id)
{
    m_defaults.remove(refusedKey(id));
    if (const auto gone = row(id); gone && m_provider.forgetRow)
        m_provider.forgetRow(*gone);
}

void ConnectionManager::forgetAll()
{
    m_defaults.removeWithPrefix(QStringLiteral("refusedCredential_") + m_provider.table +
                                QLatin1Char('_'));
    if (m_provider.forgetAll)
        m_provider.forgetAll();
}

} // namespace ovra
