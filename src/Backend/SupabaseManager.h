#pragma once

#include "Async.h"
#include "AsyncQueue.h"
#include "AuthChangeEvent.h"
#include "CancelToken.h"
#include "SupabaseUser.h"
#include "UserSession.h"
#include "WipeResult.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>
#include <memory>
#include <optional>

namespace ovra {

class AccountsSyncHooks;
class Clock;
class HttpClient;
class LocalDataOwner;
class SessionStorage;
class StreakSyncHooks;
class SupabaseClient;

/// Holds the one back-end client, the signed-in user, the signed-in flag and the user's session
/// scope. A long-lived listener follows the client's auth events one at a time: a sign-in (or
/// the session restored at start) pulls the user's accounts and streak; a sign-out ends the
/// scope (cancelling the user's work) and then wipes the local account data. With an owner
/// record, a wipe left undone (the app ended during it, the secret store refused a removal, or
/// the stored session was missing at the next start) is finished before anyone else's session
/// begins: until then such a session waits. A stored session the secret store refused to read
/// is nobody's sign-out: nothing is wiped until it is read or someone signs in. Screens sign out
/// through `client().auth().signOut()`; the manager reacts to the event.
class SupabaseManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    /// Upper-case UUID text of the signed-in user, empty when signed out.
    Q_PROPERTY(QString currentUserId READ currentUserId NOTIFY currentUserChanged)
    /// Shown to the user when the session could not be kept in the keychain; empty otherwise.
    Q_PROPERTY(
        QString sessionStorageError READ sessionStorageError NOTIFY sessionStorageErrorChanged)
    /// Why the stored session could not be read at the start (the secret store refused); empty
    /// once it was read or someone signed in or out.
    Q_PROPERTY(QString sessionReadError READ sessionReadError NOTIFY sessionReadErrorChanged)
    /// The last wipe could not remove everything (the secret store refused): the owner record
    /// still names that user, and the wipe runs again before anyone else's session.
    Q_PROPERTY(bool wipeUnfinished READ wipeUnfinished NOTIFY wipeUnfinishedChanged)
    /// A user signed in while another user's wipe was unfinished: their session begins once
    /// the wipe is finished.
    Q_PROPERTY(bool sessionWaiting READ sessionWaiting NOTIFY sessionWaitingChanged)
    /// Why the last session ended without its user signing out (the back end refused it);
    /// empty once a session begins.
    Q_PROPERTY(QString signedOutReason READ signedOutReason NOTIFY signedOutReasonChanged)
    /// The session is kept, but its refreshes have failed for a while without the auth
    /// service refusing it: the back end cannot be reached.
    Q_PROPERTY(bool backEndUnreachable READ backEndUnreachable NOTIFY backEndUnreachableChanged)

public:
    enum class SignUpResult
    {
        /// The user is signed in.
        Success,
        /// The account exists but the back end opens no session until the address is confirmed.
        NeedsEmailConfirmation
    };
    Q_ENUM(SignUpResult)

    /// Builds the client over `baseUrl` and `anonKey`, keeping the session in `storage`. No auth
    /// event is handled before start().
    SupabaseManager(QUrl baseUrl, QString anonKey, SessionStorage& storage, HttpClient& http,
                    Clock& clock, QObject* parent = nullptr);
    ~SupabaseManager() override;

    /// Starts the auth listener from the event loop. Called once the hooks and the owner record
    /// are set: a session restored earlier would begin without them.
    void start();

    SupabaseClient& client() { return *m_client; }
    std::optional<SupabaseUser> currentUser() const { return m_currentUser; }
    QString currentUserId() const;
    bool isAuthenticated() const { return m_isAuthenticated; }
    QString sessionStorageError() const;
    QString sessionReadError() const;
    bool wipeUnfinished() const { return !m_wipeLeft.cleared(); }
    /// What the last unfinished wipe could not remove.
    WipeResult wipeLeft() const { return m_wipeLeft; }
    bool backEndUnreachable() const;
    bool sessionWaiting() const { return m_waitingUserId.has_value(); }
    /// The session stored at the start has been read, and has begun or was handled otherwise
    /// (none, unreadable, or waiting for a wipe).
    bool initialSessionHandled() const { return m_initialSessionHandled; }
    QString signedOutReason() const;
    /// The secret store may answer again: reads a session it refused, stores one it refused to
    /// keep, and, signed out, finishes the wipe it refused and begins the session that waited
    /// for it. Never throws.
    QCoro::Task<> retrySecretStore();
    /// The signed-in user's scope: begun when a user arrives, ended at sign-out or when
    /// another user arrives.
    const UserSession& session() const { return m_session; }

    /// The steps run after sign-in and sign-out by the cloud account and streak sync; either
    /// may be left unset.
    void setAccountsSync(AccountsSyncHooks* hooks) { m_accountsSync = hooks; }
    void setStreakSync(StreakSyncHooks* hooks) { m_streakSync = hooks; }
    /// The record of whose data is on this machine; without one every sign-in takes the local
    /// data as its own.
    void setLocalDataOwner(LocalDataOwner* owner) { m_owner = owner; }

    /// Throws SupabaseError; on success the user is signed in.
    QCoro::Task<> signIn(QString email, QString password);
    /// Throws SupabaseError.
    QCoro::Task<SignUpResult> signUp(QString email, QString password);
    /// Asks the back end to mail a password-reset link. Throws SupabaseError.
    QCoro::Task<> resetPassword(QString email);

Q_SIGNALS:
    void currentUserChanged();
    void isAuthenticatedChanged();
    void sessionStorageErrorChanged();
    void sessionReadErrorChanged();
    void wipeUnfinishedChanged();
    void sessionWaitingChanged();
    void initialSessionHandledChanged();
    void signedOutReasonChanged();
    void backEndUnreachableChanged();
    /// The auth listener has handled an event completely (tests and the sign-in gate wait on it).
    void authEventHandled(ovra::AuthChangeEvent event);

private:
    QCoro::Task<> listenForAuthChanges();
    QCoro::Task<> handleAuthEvent(AuthStateChange change);
    /// A session the back end has not answered for in this run (restored, or held back for a
    /// wipe) is first checked with it.
    QCoro::Task<> handleSignIn(QString name, SupabaseSession session);
    QCoro::Task<> handleSignOut();
    /// The sign-out wipe: ends the scope, removes the accounts, tokens and caches and forgets
    /// the cloud streak; the owner record goes last, and only when every step removed all it
    /// had to. Safe to run again; a call while one runs waits for it. True when all is gone.
    QCoro::Task<bool> wipeLocalData();
    /// Finishes a wipe under way, then wipes the data of any owner but `userId` (none: any
    /// owner's) and, once that owner's data is gone, records `userId` as the owner. False while
    /// another's data is still here.
    QCoro::Task<bool> makeWayFor(std::optional<QString> userId);
    /// The one way a session begins, whoever starts it (a restored session, a sign-in, a
    /// sign-up): only once no other user's data is left. False when it waits for that.
    QCoro::Task<bool> beginSession(SupabaseUser user);
    QCoro::Task<> ensureUserProfile(SupabaseUser user);
    QCoro::Task<> createUserProfile(QUuid userId, QString email);
    QCoro::Task<> syncConnectedAccounts();
    QCoro::Task<> syncStreak();
    void setSignedIn(const std::optional<SupabaseUser>& user);
    void setWipeUnfinished(const WipeResult& left);
    void setWaitingUser(std::optional<QString> userId);
    void markInitialSessionHandled();

    /// Cancelled first thing in the destructor: coroutines resumed while the client shuts down
    /// see it and stop.
    CancelToken m_lifetime;
    std::unique_ptr<SupabaseClient> m_client;
    UserSession m_session;
    std::shared_ptr<AsyncQueue<AuthStateChange>> m_authStream;
    std::optional<SupabaseUser> m_currentUser;
    bool m_isAuthenticated = false;
    AccountsSyncHooks* m_accountsSync = nullptr;
    StreakSyncHooks* m_streakSync = nullptr;
    LocalDataOwner* m_owner = nullptr;
    /// Fulfilled when the wipe under way ends, with whether it removed everything; none while
    /// none runs.
    std::optional<async::OneShot<bool>> m_wipe;
    /// What the last wipe could not remove; empty once it removed everything.
    WipeResult m_wipeLeft;
    /// The user whose session waits for the last user's wipe.
    std::optional<QString> m_waitingUserId;
    bool m_initialSessionHandled = false;
};

} // namespace ovra
