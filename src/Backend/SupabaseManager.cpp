#include "SupabaseManager.h"

#include "AccountsSyncHooks.h"
#include "Async.h"
#include "Clock.h"
#include "HttpClient.h"
#include "Json.h"
#include "Keychain.h"
#include "LocalDataOwner.h"
#include "Log.h"
#include "StreakSyncHooks.h"
#include "SupabaseAuth.h"
#include "SupabaseClient.h"
#include "SupabaseConfig.h"
#include "SupabaseError.h"
#include "SupabaseKeychainStorage.h"

#include <QTimer>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("SupabaseManager");
/// How long one wait for a wipe under way lasts before it is looked at again.
constexpr std::chrono::minutes kWipeWait{1};

void say(const QString& text)
{
    log::info(kComponent, text);
}

} // namespace

SupabaseManager::SupabaseManager(QUrl baseUrl, QString anonKey, SessionStorage& storage,
                                 HttpClient& http, Clock& clock, QObject* parent)
    : QObject(parent)
{
    say(QStringLiteral("Initializing with URL: ") + baseUrl.toString());
    m_client = std::make_unique<SupabaseClient>(std::move(baseUrl), std::move(anonKey), storage,
                                                http, clock);
    connect(&m_client->auth(), &SupabaseAuth::sessionStorageErrorChanged, this,
            &SupabaseManager::sessionStorageErrorChanged);
    connect(&m_client->auth(), &SupabaseAuth::sessionReadErrorChanged, this,
            &SupabaseManager::sessionReadErrorChanged);
    connect(&m_client->auth(), &SupabaseAuth::endedReasonChanged, this,
            &SupabaseManager::signedOutReasonChanged);
    connect(&m_client->auth(), &SupabaseAuth::unreachableChanged, this,
            &SupabaseManager::backEndUnreachableChanged);
}

void SupabaseManager::start()
{
    // From the event loop, so the first event reaches observers connected after this call.
    QTimer::singleShot(0, this, [this] {
        say(QStringLiteral("Setting up auth listener..."));
        async::spawn(this, listenForAuthChanges(), QStringLiteral("Auth listener"));
    });
}

SupabaseManager::~SupabaseManager()
{
    m_lifetime.cancel();
    // Ends the listener now rather than leaving it waiting on a stream nobody feeds.
    if (m_authStream)
        m_authStream->close();
}

QString SupabaseManager::sessionStorageError() const
{
    return m_client->auth().sessionStorageError().value_or(QString());
}

QString SupabaseManager::sessionReadError() const
{
    return m_client->auth().sessionReadError().value_or(QString());
}

bool SupabaseManager::backEndUnreachable() const
{
    return m_client->auth().unreachable();
}

QString SupabaseManager::signedOutReason() const
{
    return m_client->auth().endedReason().value_or(QString());
}

QCoro::Task<> SupabaseManager::retrySecretStore()
{
    SupabaseAuth& auth = m_client->auth();
    if (auth.sessionReadError()) {
        co_await auth.readStoredSessionAgain();
        co_return;
    }
    const CancelToken life = m_lifetime;
    co_await auth.storeSessionAgain();
    if (life.isCancelled() || m_wipeLeft.cleared() || m_isAuthenticated || m_wipe)
        co_return;
    if (m_waitingUserId) {
        // The session held back goes through the listener again, which finishes the wipe first.
        auth.announceSession();
        co_return;
    }
    co_await makeWayFor(std::nullopt);
}

QString SupabaseManager::currentUserId() const
{
    return m_currentUser ? m_currentUser->idString() : QString();
}

QCoro::Task<> SupabaseManager::listenForAuthChanges()
{
    m_authStream = m_client->auth().subscribe();
    const auto stream = m_authStream;
    const CancelToken life = m_lifetime;
    // One event at a time: the next is read only after the last one's handling has finished.
    while (const auto change = co_await stream->next(this)) {
        if (life.isCancelled())
            co_return;
        co_await handleAuthEvent(*change);
        if (life.isCancelled())
            co_return;
        markInitialSessionHandled();
        Q_EMIT authEventHandled(change->event);
    }
}

QCoro::Task<> SupabaseManager::handleAuthEvent(AuthStateChange change)
{
    const AuthChangeEvent event = change.event;
    const std::optional<SupabaseSession>& session = change.session;
    const QString name = authChangeEventName(event);
    say(QStringLiteral("Auth event: %1, session: %2")
            .arg(name, session ? QStringLiteral("present") : QStringLiteral("nil")));
    switch (event) {
    case AuthChangeEvent::InitialSession:
    case AuthChangeEvent::SignedIn:
        if (session) {
            co_await handleSignIn(name, *session);
        } else if (change.storeUnreadable) {
            // Nobody signed out: the owner's data stays until the session is read or someone
            // signs in.
            say(QStringLiteral("%1 but the stored session could not be read - nothing wiped")
                    .arg(name));
        } else {
            say(QStringLiteral("Handling %1 event").arg(name));
            say(QStringLiteral("%1 but session is nil - no authenticated user").arg(name));
            // Data of the session that ended without its wipe goes before anyone signs in.
            co_await makeWayFor(std::nullopt);
        }
        break;
    case AuthChangeEvent::SignedOut:
        co_await handleSignOut();
        break;
    case AuthChangeEvent::UserUpdated:
        if (session && m_isAuthenticated) {
            m_currentUser = session->user;
            Q_EMIT currentUserChanged();
        }
        break;
    case AuthChangeEvent::TokenRefreshed:
        break;
    }
}

QCoro::Task<> SupabaseManager::handleSignIn(QString name, SupabaseSession session)
{
    const CancelToken life = m_lifetime;
    say(QStringLiteral("Handling %1 event").arg(name));
    say(QStringLiteral("Session found for user: ") + session.user.idString());
    if (!co_await beginSession(session.user))
        co_return;
    say(QStringLiteral("isAuthenticated set to TRUE"));
    say(QStringLiteral("handleSignIn completed"));
    const SessionScope scope = m_session.current();
    const auto over = [&] { return life.isCancelled() || !scope.isActive(); };
    // A session ended elsewhere (a password reset, a sign-out of every session) ends as a
    // sign-out with its reason; the listener takes that event next. Offline, it goes on. One
    // the back end has just answered for is not asked again.
    co_await m_client->auth().checkSession();
    const auto now = m_client->auth().currentSession();
    if (over() || !now || now->user.id != session.user.id)
        co_return;
    // A sign-up that waited for e-mail confirmation wrote no profile row; later writes to the
    // row (onboarding) would match nothing, so it is made sure of here.
    co_await ensureUserProfile(session.user);
    if (over())
        co_return;
    co_await syncConnectedAccounts();
    if (over())
        co_return;
    say(QStringLiteral("syncConnectedAccounts completed"));
    co_await syncStreak();
    if (over())
        co_return;
    say(QStringLiteral("syncStreak completed"));
}

QCoro::Task<> SupabaseManager::handleSignOut()
{
    setWaitingUser(std::nullopt);
    // Local data goes before the flag, so observers of the flag find it gone.
    const CancelToken life = m_lifetime;
    co_await wipeLocalData();
    if (life.isCancelled())
        co_return;
    setSignedIn(std::nullopt);
    if (m_accountsSync)
        co_await m_accountsSync->stopRealtimeSync();
}

QCoro::Task<bool> SupabaseManager::wipeLocalData()
{
    const CancelToken life = m_lifetime;
    // Cancel, then wipe: the session's work is stopped first, so none of it writes into the
    // wipe or after it.
    m_session.end();
    if (m_wipe) {
        const async::OneShot<bool> running = *m_wipe;
        co_return (co_await running.wait(kWipeWait, life)).value_or(false);
    }
    async::OneShot<bool> done;
    m_wipe = done;
    WipeResult left;
    if (m_accountsSync)
        left = co_await m_accountsSync->clearLocalData();
    const bool cleared = left.cleared();
    if (life.isCancelled())
        co_return false;
    if (m_streakSync)
        m_streakSync->resetForSignOut();
    // Only a wipe that ran to its end and removed everything clears the record; otherwise the
    // record keeps naming the user whose data is left, and the wipe runs again.
    if (!cleared) {
        say(QStringLiteral("Local data not cleared completely; the wipe runs again before the "
                           "next session"));
        // Something must name the data left, or nothing would finish the wipe.
        if (m_owner && !m_owner->userId())
            m_owner->set(m_owner->sessionUserId().value_or(QStringLiteral("unknown")));
    } else if (m_owner) {
        m_owner->clear();
    }
    m_wipe.reset();
    setWipeUnfinished(left);
    done.fulfill(cleared);
    co_return cleared;
}

QCoro::Task<bool> SupabaseManager::makeWayFor(std::optional<QString> userId)
{
    const CancelToken life = m_lifetime;
    while (m_wipe) {
        const async::OneShot<bool> running = *m_wipe;
        co_await running.wait(kWipeWait, life);
        if (life.isCancelled())
            co_return false;
    }
    if (!m_owner)
        co_return true;
    const bool another =
        userId ? m_owner->belongsToAnother(*userId) : m_owner->userId().has_value();
    // A wipe left unfinished with nobody on record is nobody's to keep.
    if (another || (!m_wipeLeft.cleared() && !m_owner->userId())) {
        say(QStringLiteral("Finishing the wipe of the last user's local data"));
        const bool wiped = co_await wipeLocalData();
        if (life.isCancelled())
            co_return false;
        // The record names the new user only once the last user's data is gone: until then
        // nothing found here is uploaded as the new user's.
        if (!wiped)
            co_return false;
    }
    if (userId) {
        m_owner->set(*userId);
        // Whatever is left here now is the arriving user's own.
        setWipeUnfinished({});
    }
    co_return true;
}

QCoro::Task<bool> SupabaseManager::beginSession(SupabaseUser user)
{
    // A sign-in and its signed-in event both arrive here; the second finds the session begun.
    if (m_isAuthenticated && m_currentUser && m_currentUser->id == user.id)
        co_return true;
    const CancelToken life = m_lifetime;
    const bool madeWay = co_await makeWayFor(user.idString());
    if (life.isCancelled())
        co_return false;
    if (!madeWay) {
        // Another user's data is still here: this session waits at the sign-in screen until
        // Try Again, or the store answering, finishes the wipe.
        say(QStringLiteral("The session waits until the last user's local data is wiped"));
        setWaitingUser(user.idString());
        co_return false;
    }
    setWaitingUser(std::nullopt);
    setSignedIn(user);
    co_return true;
}

QCoro::Task<> SupabaseManager::ensureUserProfile(SupabaseUser user)
{
    const CancelToken life = m_lifetime;
    try {
        const QJsonArray rows = co_await m_client->from(QStringLiteral("users"))
                                    .select(QStringLiteral("id"))
                                    .eq(QStringLiteral("id"), user.idString())
                                    .execute();
        if (life.isCancelled() || !rows.isEmpty())
            co_return;
        co_await createUserProfile(user.id, user.email.value_or(QString()));
        if (!life.isCancelled())
            say(QStringLiteral("Created missing user profile"));
    } catch (const SupabaseError& e) {
        if (!life.isCancelled())
            say(QStringLiteral("Warning: Could not ensure user profile: ") + e.loggable());
    }
}

QCoro::Task<> SupabaseManager::createUserProfile(QUuid userId, QString email)
{
    const QJsonObject profile{
        {QStringLiteral("id"), json::uuidString(userId)},
        {QStringLiteral("email"), email},
        {QStringLiteral("created_at"), json::toIso8601(QDateTime::currentDateTimeUtc())},
    };
    try {
        co_await m_client->from(QStringLiteral("users")).insert(profile).execute();
    } catch (const SupabaseError& e) {
        // The row is already there (the sign-in handling may have written it first).
        if (e.status() == 409 || e.code() == QLatin1String("23505"))
            co_return;
        throw;
    }
}

QCoro::Task<> SupabaseManager::syncConnectedAccounts()
{
    const CancelToken life = m_lifetime;
    if (AccountsSyncHooks* hooks = m_accountsSync) {
        co_await hooks->syncFromCloud();
        if (life.isCancelled())
            co_return;
        co_await hooks->startRealtimeSync();
        if (life.isCancelled())
            co_return;
        co_await hooks->reloadAfterSignIn();
        if (life.isCancelled())
            co_return;
    }
    say(QStringLiteral("Connected accounts sync initialized"));
}

QCoro::Task<> SupabaseManager::syncStreak()
{
    if (m_streakSync) {
        const CancelToken life = m_lifetime;
        co_await m_streakSync->fetchStreak();
        if (life.isCancelled())
            co_return;
    }
    say(QStringLiteral("Streak sync initialized"));
}

QCoro::Task<> SupabaseManager::signIn(QString email, QString password)
{
    say(QStringLiteral("Attempting sign in for ") + redact::email(email));
    const CancelToken life = m_lifetime;
    const SupabaseSession session =
        co_await m_client->auth().signInWithPassword(std::move(email), std::move(password));
    if (life.isCancelled())
        co_return;
    say(QStringLiteral("Sign in completed, session user: ") + session.user.idString());
    if (!co_await beginSession(session.user))
        co_return;
    say(QStringLiteral("Set isAuthenticated = true after sign in"));
}

QCoro::Task<SupabaseManager::SignUpResult> SupabaseManager::signUp(QString email, QString password)
{
    const CancelToken life = m_lifetime;
    const auto response = co_await m_client->auth().signUp(email, std::move(password));
    if (life.isCancelled())
        co_return SignUpResult::NeedsEmailConfirmation;
    say(QStringLiteral("SignUp response - user: %1, session: %2")
            .arg(response.user.idString(),
                 response.session ? QStringLiteral("present") : QStringLiteral("nil")));
    if (!response.session) {
        say(QStringLiteral("No session - email confirmation required"));
        co_return SignUpResult::NeedsEmailConfirmation;
    }
    try {
        co_await createUserProfile(response.session->user.id, email);
    } catch (const SupabaseError& e) {
        say(QStringLiteral("Warning: Profile creation failed: ") + e.loggable());
        say(QStringLiteral("Auth signup succeeded, proceeding without profile"));
    }
    if (life.isCancelled())
        co_return SignUpResult::Success;
    if (co_await beginSession(response.session->user))
        say(QStringLiteral("Set isAuthenticated = true after sign up"));
    co_return SignUpResult::Success;
}

QCoro::Task<> SupabaseManager::resetPassword(QString email)
{
    co_await m_client->auth().resetPasswordForEmail(std::move(email));
}

void SupabaseManager::setSignedIn(const std::optional<SupabaseUser>& user)
{
    // The scope first, then the user, then the flag: work started by observers of either
    // belongs to the new user's scope. The session's user is recorded before it begins.
    if (user) {
        if (m_owner)
            m_owner->setSessionUser(user->idString());
        m_session.begin(user->idString());
    } else {
        m_session.end();
    }
    if (m_currentUser != user) {
        m_currentUser = user;
        Q_EMIT currentUserChanged();
    }
    // A restored session has begun: its cloud steps need not hold the start screen. Known
    // before the flag's observers run (one may start the gate), told after it.
    const bool firstSession = !m_initialSessionHandled;
    m_initialSessionHandled = true;
    const bool authenticated = user.has_value();
    if (m_isAuthenticated != authenticated) {
        m_isAuthenticated = authenticated;
        Q_EMIT isAuthenticatedChanged();
    }
    if (firstSession)
        Q_EMIT initialSessionHandledChanged();
}

void SupabaseManager::markInitialSessionHandled()
{
    if (m_initialSessionHandled)
        return;
    m_initialSessionHandled = true;
    Q_EMIT initialSessionHandledChanged();
}

void SupabaseManager::setWaitingUser(std::optional<QString> userId)
{
    if (m_waitingUserId == userId)
        return;
    m_waitingUserId = std::move(userId);
    Q_EMIT sessionWaitingChanged();
}

void SupabaseManager::setWipeUnfinished(const WipeResult& left)
{
    if (m_wipeLeft == left)
        return;
    m_wipeLeft = left;
    Q_EMIT wipeUnfinishedChanged();
}

} // namespace ovra
