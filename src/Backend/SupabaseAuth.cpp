#include "SupabaseAuth.h"

#include "Async.h"
#include "Clock.h"
#include "EndedSessions.h"
#include "Json.h"
#include "Log.h"
#include "SessionRefusal.h"
#include "SessionStorage.h"
#include "SupabaseClient.h"
#include "SupabaseError.h"

#include <QJsonDocument>
#include <QPointer>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("SupabaseAuth");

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

QList<QPair<QString, QString>> localScope()
{
    return {{QStringLiteral("scope"), QStringLiteral("local")}};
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
    m_earlierAccessTokens.clear();
    m_verified = false;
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
    ensureLoaded();
    if (!m_session || m_verified)
        co_return;
    try {
        // A refused access token leads to a refresh: the auth service's refusal of it signs
        // out with the reason, anything else keeps the user in.
        co_await user();
    } catch (const Error&) {
    }
}

QCoro::Task<SupabaseSession> SupabaseAuth::session()
{
    ensureLoaded();
    if (!m_session)
        throw SupabaseError::notSignedIn();
    // While refreshes are failing their own retries are timed: a caller goes on with the token
    // it has rather than sending one more.
    const bool backingOff = m_failures > 0 && m_refreshTimer.isActive();
    if (backingOff || !m_session->expiresWithin(m_clock.now(), m_timing.refreshMargin.count()))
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
    const SupabaseSession leaving = *m_session;
    const quint64 generation = m_generation;
    QPointer self(this);
    m_signingOut = generation;
    co_await revoke(leaving, generation);
    if (self && m_signingOut == generation)
        m_signingOut.reset();
    // A sign-in while the service answered replaced the session this sign-out was for.
    if (!self || !m_session || m_generation != generation)
        co_return;
    clearSession();
}

QCoro::Task<SupabaseUser> SupabaseAuth::user()
{
    QPointer self(this);
    const SupabaseSession current = co_await session();
    const QUrl url = m_client.endpoint(QStringLiteral("auth/v1/user"));
    QString token = current.accessToken;
    auto response = co_await m_client.send("GET", url, m_client.headersWithToken(token));
    if (self && refusesAccessToken(response.status, response.body)) {
        const std::optional<QString> renewed = co_await renewRefusedToken(token);
        if (self && renewed) {
            token = *renewed;
            response = co_await m_client.send("GET", url, m_client.headersWithToken(token));
        }
    }
    if (!response.ok())
        throw SupabaseError::fromResponse(response.status, response.body);
    SupabaseUser fetched;
    try {
        fetched = SupabaseUser::fromJson(parseBody(response));
    } catch (const DecodeError& e) {
        throw SupabaseError(SupabaseError::Kind::Decode, response.status, {}, e.message);
    }
    if (self && m_session && m_session->accessToken == token &&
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
    const quint64 generation = m_generation;
    // Concurrent callers of one session share one request: a refresh token may be used only
    // once. One still on its way for an earlier session is that session's, never this one's.
    auto inFlight = m_refreshInFlight.task;
    if (!inFlight || m_refreshInFlight.generation != generation) {
        inFlight = std::make_shared<QCoro::Task<>>(refreshOnce());
        m_refreshInFlight = {inFlight, generation};
    }
    QPointer self(this);
    std::exception_ptr failure;
    try {
        co_await *inFlight;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && m_refreshInFlight.task == inFlight)
        m_refreshInFlight = {};
    if (failure)
        std::rethrow_exception(failure);
    // Signed out, or in as someone else, meanwhile: the session asked for has ended, and the
    // caller's work is not done with the next one's token.
    if (!self || !m_session || m_generation != generation)
        throw SupabaseError::notSignedIn();
    co_return SupabaseSession(*m_session); // a copy: QCoro 0.8 moves from a returned lvalue
}

QCoro::Task<> SupabaseAuth::refreshOnce()
{
    if (!m_session)
        throw SupabaseError::notSignedIn();
    QPointer self(this);
    const QString refreshToken = m_session->refreshToken;
    std::optional<SupabaseSession> renewed;
    std::optional<SupabaseError> failure;
    try {
        const auto response = co_await post(QStringLiteral("token"),
                                            field(QStringLiteral("refresh_token"), refreshToken),
                                            grantType(QStringLiteral("refresh_token")));
        if (!response.ok())
            throw SupabaseError::fromResponse(response.status, response.body);
        renewed = SupabaseSession::fromJson(parseBody(response), m_clock.now());
    } catch (const SupabaseError& e) {
        failure = e;
    } catch (const DecodeError& e) {
        failure = SupabaseError(SupabaseError::Kind::Decode, 200, {}, e.message);
    }
    // Signed out or in again meanwhile: this answer belongs to a session that is gone.
    if (!self || !m_session || m_session->refreshToken != refreshToken)
        co_return;
    if (renewed) {
        setSession(*renewed, AuthChangeEvent::TokenRefreshed);
        co_return;
    }
    if (refusesSession(*failure)) {
        log::info(kComponent,
                  QStringLiteral("The auth service refused the session, signing out (%1)")
                      .arg(failure->code()));
        // Refused because the user's own sign-out reached the service first: no other reason.
        const bool signingOut = m_signingOut == m_generation;
        clearSession(signingOut ? std::nullopt : std::optional<QString>(kEndedElsewhere));
    } else {
        refreshFailed(*failure);
    }
    throw *failure;
}

void SupabaseAuth::refreshFailed(const SupabaseError& error)
{
    // No answer, a server failure or a refusal of something in front of the service: the
    // session stays, and is tried again later.
    m_nextRetry = m_nextRetry.count() == 0 ? m_timing.retryDelay
                                           : std::min(m_nextRetry * 2, m_timing.maxRetryDelay);
    log::warning(kComponent, QStringLiteral("Session refresh failed, retrying in %1 s: %2")
                                 .arg(m_nextRetry.count() / 1000.0)
                                 .arg(error.loggable()));
    m_refreshTimer.start(m_nextRetry);
    setFailures(m_failures + 1);
}

QCoro::Task<std::optional<QString>> SupabaseAuth::renewRefusedToken(QString token)
{
    ensureLoaded();
    if (!m_session)
        co_return std::nullopt;
    // A token of a session that ended since (another user may be signed in now) is not sent
    // again with this one's.
    if (m_session->accessToken != token)
        co_return holdsAccessToken(token) ? std::optional<QString>(m_session->accessToken)
                                          : std::nullopt;
    if (token == m_renewedForRefusal || m_failures > 0)
        co_return std::nullopt;
    log::info(kComponent, QStringLiteral("A call was refused with the access token; renewing it"));
    QPointer self(this);
    const quint64 generation = m_generation;
    try {
        const SupabaseSession renewed = co_await refreshSession();
        if (!self || m_generation != generation)
            co_return std::nullopt;
        m_renewedForRefusal = renewed.accessToken;
        co_return std::optional<QString>(renewed.accessToken);
    } catch (const Error&) {
        co_return std::nullopt;
    }
}

bool SupabaseAuth::holdsAccessToken(const QString& token) const
{
    return m_session && !token.isEmpty() &&
           (m_session->accessToken == token || m_earlierAccessTokens.contains(token));
}

QCoro::Task<> SupabaseAuth::autoRefresh()
{
    try {
        co_await refreshSession();
    } catch (const Error&) {
        // Told and scheduled again by the refresh itself.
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
    const bool sameSession =
        event == AuthChangeEvent::TokenRefreshed || event == AuthChangeEvent::UserUpdated;
    if (!sameSession) {
        ++m_generation;
        m_earlierAccessTokens.clear();
    } else if (m_session && m_session->accessToken != session.accessToken) {
        m_earlierAccessTokens.append(m_session->accessToken);
        // A call outlives a few refreshes at most.
        if (m_earlierAccessTokens.size() > 4)
            m_earlierAccessTokens.removeFirst();
    }
    m_session = session;
    setSessionReadError(std::nullopt);
    if (m_endedReason) {
        m_endedReason.reset();
        Q_EMIT endedReasonChanged();
    }
    m_nextRetry = std::chrono::milliseconds{0};
    m_verified = true;
    setFailures(0);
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
    m_earlierAccessTokens.clear();
    m_verified = false;
    setFailures(0);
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
    // A session begun from now on is newer than this one, and is kept.
    const quint64 generation = m_generation;
    // The item goes first: a session stored later, while the service answers, stays. (A named
    // list: g++ 12 destroys a temporary argument of an awaited call twice.)
    const QStringList marks = m_ended ? m_ended->marks() : QStringList();
    co_await forgetStoredSession(marks);
    if (!self)
        co_return;
    co_await revoke(ended, generation);
}

QCoro::Task<> SupabaseAuth::revoke(SupabaseSession session, quint64 generation)
{
    QPointer self(this);
    try {
        auto response = co_await logOut(session.accessToken, generation);
        if (self && refusesAccessToken(response.status, response.body)) {
            // Its access token has expired by now; the refresh token kept with it still names
            // the session to the service.
            const auto renewed =
                co_await post(QStringLiteral("token"),
                              field(QStringLiteral("refresh_token"), session.refreshToken),
                              grantType(QStringLiteral("refresh_token")));
            if (self && renewed.ok()) {
                const QString token =
                    SupabaseSession::fromJson(parseBody(renewed), m_clock.now()).accessToken;
                response = co_await logOut(token, generation);
            }
        }
        if (!response.ok())
            log::warning(
                kComponent,
                QStringLiteral("Sign-out not confirmed by the server (%1)").arg(response.status));
    } catch (const SupabaseError& e) {
        log::warning(kComponent,
                     QStringLiteral("Sign-out not confirmed by the server: %1").arg(e.loggable()));
    } catch (const DecodeError& e) {
        log::warning(kComponent,
                     QStringLiteral("Sign-out not confirmed by the server: %1").arg(e.message));
    }
}

QCoro::Task<SupabaseResponse> SupabaseAuth::logOut(QString accessToken, quint64 generation)
{
    const QUrl url = m_client.endpoint(QStringLiteral("auth/v1/logout"),
                                       m_generation == generation ? globalScope() : localScope());
    const SupabaseClient::Headers headers = m_client.headersWithToken(accessToken);
    co_return co_await m_client.send("POST", url, headers);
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

void SupabaseAuth::setFailures(int failures)
{
    const bool wasUnreachable = unreachable();
    m_failures = failures;
    if (unreachable() != wasUnreachable)
        Q_EMIT unreachableChanged();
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
