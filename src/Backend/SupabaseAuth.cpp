#include "SupabaseAuth.h"

#include "Async.h"
#include "Clock.h"
#include "EndedSessions.h"
#include "Json.h"
#include "Log.h"
#include "SessionStorage.h"
#include "SupabaseClient.h"
#include "SupabaseError.h"

#include <QJsonDocument>
#include <QPointer>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("SupabaseAuth");

// A 4xx answer to a refresh means the refresh token itself was refused (revoked, reused or
// unknown); anything else (no answer, 408, 429, 5xx) may succeed later.
bool refusesToken(const SupabaseError& error)
{
    if (error.kind() != SupabaseError::Kind::Api)
        return false;
    const int s = error.status();
    return s >= 400 && s < 500 && s != 408 && s != 429;
}

QJsonObject parseBody(const SupabaseResponse& response)
{
    try {
        return json::parseObject(response.body);
    } catch (const DecodeError& e) {
        throw SupabaseError(SupabaseError::Kind::Decode, response.status, {}, e.message);
    }
}

// Built outside the coroutines: g++ 12 rejects QStringLiteral inside braced lists there.
QJsonObject credentials(const QString& email, const QString& password)
{
    return {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
}

QList<QPair<QString, QString>> grantType(const QString& type)
{
    return {{QStringLiteral("grant_type"), type}};
}

QList<QPair<QString, QString>> globalScope()
{
    return {{QStringLiteral("scope"), QStringLiteral("global")}};
}

QJsonObject field(const QString& name, const QString& value)
{
    return {{name, value}};
}

// The service no longer knows the session's token (it was ended elsewhere); no answer, an
// expired token or a failure of the service say nothing of the kind.
bool refusesSession(const Error& error)
{
    const auto* backend = dynamic_cast<const SupabaseError*>(&error);
    return backend && backend->kind() == SupabaseError::Kind::Api &&
           (backend->status() == 401 || backend->status() == 403);
}

const QString kEndedElsewhere =
    QStringLiteral("You were signed out because your session ended on the server, for example "
                   "after a password reset. Please sign in again.");

} // namespace

SupabaseAuth::SupabaseAuth(SupabaseClient& client, SessionStorage& storage, Clock& clock,
                           QObject* parent)
    : QObject(parent), m_client(client), m_storage(storage), m_clock(clock)
{
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this,
            [this] { async::spawn(this, autoRefresh(), QStringLiteral("Session auto-refresh")); });
}

SupabaseAuth::~SupabaseAuth()
{
    for (const auto& weak : m_subscribers) {
        if (auto queue = weak.lock())
            queue->close();
    }
}

std::shared_ptr<AsyncQueue<AuthStateChange>> SupabaseAuth::subscribe()
{
    ensureLoaded();
    auto queue = std::make_shared<AsyncQueue<AuthStateChange>>();
    queue->push({AuthChangeEvent::InitialSession, m_session, m_sessionReadError.has_value()});
    m_subscribers.push_back(queue);
    return queue;
}

std::optional<SupabaseSession> SupabaseAuth::currentSession()
{
    ensureLoaded();
    return m_session;
}

void SupabaseAuth::ensureLoaded()
{
    if (m_loaded)
        return;
    std::optional<QByteArray> bytes;
    std::optional<QString> refused;
    try {
        bytes = m_storage.load(kStorageKey);
    } catch (const std::exception& e) {
        refused = QString::fromUtf8(e.what());
    }
    // The read may turn the event loop: a session loaded or set meanwhile is newer.
    if (m_loaded)
        return;
    m_loaded = true;
    if (refused) {
        // A store that refuses the read says nothing about the session: it is not taken for
        // none (which would wipe its user's data), and is read again later.
        log::warning(kComponent, QStringLiteral("Stored session unreadable: ") + *refused);
        setSessionReadError(refused);
        return;
    }
    adoptStoredSession(bytes);
}

void SupabaseAuth::adoptStoredSession(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return;
    std::optional<SupabaseSession> stored;
    try {
        stored = SupabaseSession::fromJson(json::parseObject(*bytes), m_clock.now());
    } catch (const std::exception& e) {
        // An item that does not decode is no session; the next sign-in replaces it.
        log::warning(
            kComponent,
            QStringLiteral("Stored session unusable: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    m_storedRefreshToken = stored->refreshToken;
    if (m_ended && m_ended->contains(stored->refreshToken)) {
        // The store kept it when its user signed out: ended again, never resumed.
        log::info(kComponent,
                  QStringLiteral("The stored session was signed out - ending it again"));
        async::spawn(this, endStoredSession(*stored), QStringLiteral("Signed-out session removal"));
        return;
    }
    m_session = std::move(stored);
    ++m_generation;
    // A stored session that is already stale is still reported as the initial session; the
    // refresh below then renews it or, if its token is refused, signs out.
    scheduleRefresh();
}

QCoro::Task<bool> SupabaseAuth::readStoredSessionAgain()
{
    ensureLoaded();
    if (!m_sessionReadError)
        co_return true;
    if (m_rereading)
        co_return false;
    m_rereading = true;
    QPointer self(this);
    std::optional<QByteArray> bytes;
    std::optional<QString> refused;
    try {
        bytes = co_await m_storage.loadAsync(kStorageKey);
    } catch (const std::exception& e) {
        refused = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return false;
    m_rereading = false;
    // A sign-in or sign-out meanwhile has settled who is signed in.
    if (!m_sessionReadError)
        co_return true;
    if (refused) {
        log::warning(kComponent, QStringLiteral("Stored session still unreadable: ") + *refused);
        setSessionReadError(refused);
        co_return false;
    }
    adoptStoredSession(bytes);
    setSessionReadError(std::nullopt);
    publish(AuthChangeEvent::InitialSession);
    co_return true;
}

QCoro::Task<> SupabaseAuth::storeSessionAgain()
{
    if (!m_session || !m_sessionStorageError)
        co_return;
    co_await storeSession(QJsonDocument(m_session->toJson()).toJson(QJsonDocument::Compact),
                          m_session->accessToken, m_session->refreshToken);
}

void SupabaseAuth::announceSession()
{
    if (m_session)
        publish(AuthChangeEvent::SignedIn);
}

QCoro::Task<> SupabaseAuth::checkSession()
{
    QPointer self(this);
    try {
        co_await user();
        co_return;
    } catch (const Error& e) {
        if (!self || !refusesSession(e))
            co_return;
    }
    log::info(kComponent, QStringLiteral("The service refused the session; refreshing it"));
    try {
        // A refused refresh signs out (with the reason); one that works keeps the user in.
        co_await refreshSession();
    } catch (const Error&) {
    }
}

QCoro::Task<SupabaseSession> SupabaseAuth::session()
{
    ensureLoaded();
    if (!m_session)
        throw SupabaseError::notSignedIn();
    if (!m_session->expiresWithin(m_clock.now(), m_timing.refreshMargin.count()))
        co_return SupabaseSession(*m_session); // a copy: QCoro 0.8 moves from a returned lvalue
    co_return co_await refreshSession();
}

QCoro::Task<SupabaseSession> SupabaseAuth::signInWithPassword(QString email, QString password)
{
    const auto response = co_await post(QStringLiteral("token"), credentials(email, password),
                                        grantType(QStringLiteral("password")));
    if (!response.ok())
        throw SupabaseError::fromResponse(response.status, response.body);
    const SupabaseSession session = SupabaseSession::fromJson(parseBody(response), m_clock.now());
    setSession(session, AuthChangeEvent::SignedIn);
    co_return session;
}

QCoro::Task<SupabaseAuth::SignUpResponse> SupabaseAuth::signUp(QString email, QString password)
{
    const auto response = co_await post(QStringLiteral("signup"), credentials(email, password));
    if (!response.ok())
        throw SupabaseError::fromResponse(response.status, response.body);
    const QJsonObject body = parseBody(response);
    try {
        if (!body.contains(QStringLiteral("access_token")))
            co_return SignUpResponse{SupabaseUser::fromJson(body), std::nullopt};
        const SupabaseSession session = SupabaseSession::fromJson(body, m_clock.now());
        setSession(session, AuthChangeEvent::SignedIn);
        co_return SignUpResponse{session.user, session};
    } catch (const DecodeError& e) {
        throw SupabaseError(SupabaseError::Kind::Decode, response.status, {}, e.message);
    }
}

QCoro::Task<> SupabaseAuth::resetPasswordForEmail(QString email)
{
    const auto response =
        co_await post(QStringLiteral("recover"), field(QStringLiteral("email"), email));
    if (!response.ok())
        throw SupabaseError::fromResponse(response.status, response.body);
}

QCoro::Task<> SupabaseAuth::signOut()
{
    ensureLoaded();
    if (!m_session)
        co_return;
    const QString token = m_session->accessToken;
    const quint64 generation = m_generation;
    QPointer self(this);
    try {
        const auto response = co_await m_client.send(
            "POST", m_client.endpoint(QStringLiteral("auth/v1/logout"), globalScope()),
            m_client.headersWithToken(token));
        if (!response.ok())
            log::warning(
                kComponent,
                QStringLiteral("Sign-out not confirmed by the server (%1)").arg(response.status));
    } catch (const SupabaseError& e) {
        log::warning(kComponent,
                     QStringLiteral("Sign-out not confirmed by the server: %1").arg(e.loggable()));
    }
    // A sign-in while the service answered replaced the session this sign-out was for.
    if (!self || !m_session || m_generation != generation)
        co_return;
    clearSession();
}

QCoro::Task<SupabaseUser> SupabaseAuth::user()
{
    const SupabaseSession current = co_await session();
    const auto response =
        co_await m_client.send("GET", m_client.endpoint(QStringLiteral("auth/v1/user")),
                               m_client.headersWithToken(current.accessToken));
    if (!response.ok())
        throw SupabaseError::fromResponse(response.status, response.body);
    SupabaseUser fetched;
    try {
        fetched = SupabaseUser::fromJson(parseBody(response));
    } catch (const DecodeError& e) {
        throw SupabaseError(SupabaseError::Kind::Decode, response.status, {}, e.message);
    }
    if (m_session && m_session->accessToken == current.accessToken &&
        !(m_session->user == fetched && m_session->user.raw == fetched.raw)) {
        SupabaseSession updated = *m_session;
        updated.user = fetched;
        setSession(updated, AuthChangeEvent::UserUpdated);
    }
    co_return fetched;
}

QCoro::Task<SupabaseSession> SupabaseAuth::refreshSession()
{
    ensureLoaded();
    // Concurrent callers share one request: a refresh token may be used only once.
    auto inFlight = m_refreshInFlight;
    if (!inFlight) {
        inFlight = std::make_shared<QCoro::Task<>>(refreshOnce());
        m_refreshInFlight = inFlight;
    }
    QPointer self(this);
    std::exception_ptr failure;
    try {
        co_await *inFlight;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && m_refreshInFlight == inFlight)
        m_refreshInFlight.reset();
    if (failure)
        std::rethrow_exception(failure);
    if (!self || !m_session)
        throw SupabaseError::notSignedIn();
    co_return SupabaseSession(*m_session); // a copy: QCoro 0.8 moves from a returned lvalue
}

QCoro::Task<> SupabaseAuth::refreshOnce()
{
    if (!m_session)
        throw SupabaseError::notSignedIn();
    QPointer self(this);
    const QString refreshToken = m_session->refreshToken;
    const auto response =
        co_await post(QStringLiteral("token"), field(QStringLiteral("refresh_token"), refreshToken),
                      grantType(QStringLiteral("refresh_token")));
    // Signed out or in again meanwhile: this answer belongs to a session that is gone.
    if (!self || !m_session || m_session->refreshToken != refreshToken)
        co_return;
    if (!response.ok()) {
        const SupabaseError error = SupabaseError::fromResponse(response.status, response.body);
        if (refusesToken(error)) {
            log::info(kComponent,
                      QStringLiteral("Refresh token refused, signing out (%1)").arg(error.code()));
            clearSession(kEndedElsewhere);
        }
        throw error;
    }
    setSession(SupabaseSession::fromJson(parseBody(response), m_clock.now()),
               AuthChangeEvent::TokenRefreshed);
}

QCoro::Task<> SupabaseAuth::autoRefresh()
{
    QPointer self(this);
    try {
        co_await refreshSession();
        if (self)
            m_nextRetry = std::chrono::milliseconds{0};
    } catch (const Error& e) {
        if (!self || !m_session)
            co_return;
        // No answer, a server failure or an answer that does not decode: keep the session and
        // try again later.
        m_nextRetry = m_nextRetry.count() == 0 ? m_timing.retryDelay
                                               : std::min(m_nextRetry * 2, m_timing.maxRetryDelay);
        const auto* backend = dynamic_cast<const SupabaseError*>(&e);
        log::warning(kComponent,
                     QStringLiteral("Session refresh failed, retrying in %1 s: %2")
                         .arg(m_nextRetry.count() / 1000.0)
                         .arg(backend ? backend->loggable() : errorKindName(e.errorKind())));
        m_refreshTimer.start(m_nextRetry);
    }
}

void SupabaseAuth::scheduleRefresh()
{
    if (!m_session) {
        m_refreshTimer.stop();
        return;
    }
    const qint64 left = m_clock.now().msecsTo(m_session->expiresAt);
    const qint64 margin = std::chrono::milliseconds(m_timing.refreshMargin).count();
    // Never before half the remaining lifetime, so a token shorter than the margin is not
    // renewed in a tight loop.
    const qint64 wait = std::max(left - margin, left / 2);
    m_refreshTimer.start(std::chrono::milliseconds(std::max<qint64>(0, wait)));
}

void SupabaseAuth::setSession(const SupabaseSession& session, AuthChangeEvent event)
{
    m_loaded = true;
    if (event != AuthChangeEvent::TokenRefreshed && event != AuthChangeEvent::UserUpdated)
        ++m_generation;
    m_session = session;
    setSessionReadError(std::nullopt);
    if (m_endedReason) {
        m_endedReason.reset();
        Q_EMIT endedReasonChanged();
    }
    m_nextRetry = std::chrono::milliseconds{0};
    persist();
    scheduleRefresh();
    publish(event);
    Q_EMIT accessTokenChanged(session.accessToken);
}

void SupabaseAuth::clearSession(std::optional<QString> reason)
{
    // Marked before anything awaits: should the store keep the item, the next start ends it
    // again. The store may still hold an older refresh of it.
    QStringList ended{m_session->refreshToken};
    if (m_storedRefreshToken && *m_storedRefreshToken != m_session->refreshToken)
        ended.append(*m_storedRefreshToken);
    if (m_ended)
        m_ended->add(ended);
    m_session.reset();
    m_refreshTimer.stop();
    setSessionStorageError(std::nullopt);
    setSessionReadError(std::nullopt);
    if (m_endedReason != reason) {
        m_endedReason = std::move(reason);
        Q_EMIT endedReasonChanged();
    }
    // Begun before the sign-out is announced: the store takes its calls in order, so the next
    // sign-in's session is stored after this removal.
    async::spawn(this, forgetStoredSession(m_ended ? m_ended->marks() : QStringList()),
                 QStringLiteral("Stored session removal"));
    publish(AuthChangeEvent::SignedOut);
    Q_EMIT accessTokenChanged({});
}

QCoro::Task<> SupabaseAuth::forgetStoredSession(QStringList marks)
{
    QPointer self(this);
    try {
        co_await m_storage.remove(kStorageKey);
    } catch (const std::exception& e) {
        log::warning(kComponent, QStringLiteral("Could not remove the stored session: %1")
                                     .arg(QString::fromUtf8(e.what())));
        co_return;
    }
    if (!self)
        co_return;
    // Sessions marked since were stored after this removal, if at all: their marks stay.
    m_storedRefreshToken.reset();
    if (m_ended)
        m_ended->forget(marks);
}

QCoro::Task<> SupabaseAuth::endStoredSession(SupabaseSession ended)
{
    QPointer self(this);
    // The item goes first: a session stored later, while the service answers, stays. (A named
    // list: g++ 12 destroys a temporary argument of an awaited call twice.)
    const QStringList marks = m_ended ? m_ended->marks() : QStringList();
    co_await forgetStoredSession(marks);
    if (!self)
        co_return;
    try {
        const auto response = co_await m_client.send(
            "POST", m_client.endpoint(QStringLiteral("auth/v1/logout"), globalScope()),
            m_client.headersWithToken(ended.accessToken));
        if (!response.ok())
            log::warning(kComponent, QStringLiteral("Sign-out of the stored session not "
                                                    "confirmed by the server (%1)")
                                         .arg(response.status));
    } catch (const SupabaseError& e) {
        log::warning(kComponent,
                     QStringLiteral("Sign-out of the stored session not confirmed by the "
                                    "server: %1")
                         .arg(e.loggable()));
    }
}

void SupabaseAuth::persist()
{
    async::spawn(this,
                 storeSession(QJsonDocument(m_session->toJson()).toJson(QJsonDocument::Compact),
                              m_session->accessToken, m_session->refreshToken),
                 QStringLiteral("Session storage"));
}

QCoro::Task<> SupabaseAuth::storeSession(QByteArray bytes, QString accessToken,
                                         QString refreshToken)
{
    QPointer self(this);
    std::optional<QString> failure;
    try {
        co_await m_storage.save(kStorageKey, bytes);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (!failure) {
        // The item now holds this session: the marks of those it replaced are moot.
        m_storedRefreshToken = refreshToken;
        if (m_ended)
            m_ended->keepOnly(refreshToken);
    }
    // The outcome is told only while this is still the session in use.
    if (!m_session || m_session->accessToken != accessToken)
        co_return;
    if (!failure) {
        setSessionStorageError(std::nullopt);
        co_return;
    }
    // The session still works for this run, but a refreshed one that is not stored leaves a
    // spent refresh token behind: the next start signs the user out. The user is told, in
    // plain words; the store's own text goes to the log.
    log::warning(kComponent, QStringLiteral("Could not store the session: %1").arg(*failure));
    setSessionStorageError(
        QStringLiteral("Your sign-in was not saved in your keyring, so the next start would ask "
                       "you to sign in again. Unlock your keyring, then try again."));
}

void SupabaseAuth::setSessionStorageError(std::optional<QString> error)
{
    if (m_sessionStorageError == error)
        return;
    m_sessionStorageError = std::move(error);
    Q_EMIT sessionStorageErrorChanged();
}

void SupabaseAuth::setSessionReadError(std::optional<QString> error)
{
    if (m_sessionReadError == error)
        return;
    m_sessionReadError = std::move(error);
    Q_EMIT sessionReadErrorChanged();
}

void SupabaseAuth::publish(AuthChangeEvent event)
{
    std::erase_if(m_subscribers, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : m_subscribers) {
        if (auto queue = weak.lock())
            queue->push({event, m_session, m_sessionReadError.has_value()});
    }
}

QCoro::Task<SupabaseResponse> SupabaseAuth::post(QString endpoint, QJsonObject body,
                                                 QList<QPair<QString, QString>> query)
{
    co_return co_await m_client.send(
        "POST", m_client.endpoint(QStringLiteral("auth/v1/") + endpoint, query),
        m_client.anonHeaders(), QJsonDocument(body).toJson(QJsonDocument::Compact));
}

} // namespace ovra
