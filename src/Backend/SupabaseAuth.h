#pragma once

#include "AsyncQueue.h"
#include "AuthChangeEvent.h"
#include "SupabaseSession.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace ovra {

class Clock;
class EndedSessions;
class SessionStorage;
class SupabaseClient;
class SupabaseError;
struct SupabaseResponse;

/// Password accounts of the auth service: sign-in, sign-up, recovery mail, sign-out and the
/// session, kept in a SessionStorage across runs and refreshed before it expires. Every change
/// is reported, in order, to each subscriber's stream.
class SupabaseAuth : public QObject
{
    Q_OBJECT
public:
    /// The storage key of the session.
    static inline const QString kStorageKey = QStringLiteral("supabase.auth.session");

    struct Timing
    {
        /// How long before expiry the session is refreshed.
        std::chrono::seconds refreshMargin{60};
        /// First wait after a refresh that got no answer; doubles up to `maxRetryDelay`.
        std::chrono::milliseconds retryDelay{5000};
        std::chrono::milliseconds maxRetryDelay{300000};
        /// Refreshes in a row that end without the auth service's answer before the back end
        /// counts as out of reach.
        int unreachableAfterFailures = 2;
    };

    /// Sign-up answers with a session, or with the user alone while the address awaits
    /// confirmation.
    struct SignUpResponse
    {
        SupabaseUser user;
        std::optional<SupabaseSession> session;
    };

    SupabaseAuth(SupabaseClient& client, SessionStorage& storage, Clock& clock,
                 QObject* parent = nullptr);
    ~SupabaseAuth() override;

    void setTiming(const Timing& timing) { m_timing = timing; }
    /// Where the sessions signed out here are marked, so a stored copy the secret store kept is
    /// ended again instead of resumed; set before the first subscribe().
    void setEndedSessions(EndedSessions* ended) { m_ended = ended; }

    /// A new stream of changes; its first entry is InitialSession with the stored session.
    std::shared_ptr<AsyncQueue<AuthStateChange>> subscribe();

    /// The session as last known, without a network call (may be expired).
    std::optional<SupabaseSession> currentSession();
    /// A session whose access token is still good, refreshed first when it is about to expire.
    /// Throws SupabaseError (NotSignedIn when there is no session).
    QCoro::Task<SupabaseSession> session();

    QCoro::Task<SupabaseSession> signInWithPassword(QString email, QString password);
    QCoro::Task<SignUpResponse> signUp(QString email, QString password);
    QCoro::Task<> resetPasswordForEmail(QString email);
    /// Ends the session on every device and forgets it here, even when the service cannot be
    /// reached. A session begun while the service answers is kept.
    QCoro::Task<> signOut();
    /// Asks the service whether it still honours a session this run has not heard it answer
    /// for yet (one restored from the store: a password reset or a sign-out of every session
    /// elsewhere may have ended it). Only the auth service's own refusal ends it, as a sign-out
    /// with its reason; anything else keeps it. Never throws.
    QCoro::Task<> checkSession();
    /// The user as the service knows it now; a change is reported as UserUpdated. A refused
    /// access token is renewed once.
    QCoro::Task<SupabaseUser> user();
    /// Exchanges the refresh token for a new session. Only the auth service's own refusal
    /// ends the session (SignedOut, see refusesSession()); any other failure keeps it and is
    /// tried again later. Throws SupabaseError::notSignedIn when the session ends, or another
    /// begins, before the answer.
    QCoro::Task<SupabaseSession> refreshSession();
    /// A call was refused with `token`: the access token to try once more with (renewed by a
    /// refresh, unless it was renewed meanwhile), or none when there is no session, the
    /// refresh failed, or `token` belongs to a session that has ended since. One refresh per token:
    /// a token such a refresh gave, refused again, or one refused while refreshes are failing, is
    /// not renewed (the refusal is not about the session, and the retries of the refresh are
    /// timed). Never throws.
    QCoro::Task<std::optional<QString>> renewRefusedToken(QString token);
    /// `token` is the current session's access token, or one it had before its last refreshes.
    bool holdsAccessToken(const QString& token) const;
    /// Refreshes have failed several times in a row without the auth service's refusal: the
    /// session is kept, and the back end cannot be reached.
    bool unreachable() const { return m_failures >= m_timing.unreachableAfterFailures; }

    /// Why the current session could not be kept in the secret store (it then lasts for this
    /// run only); none when it was stored.
    std::optional<QString> sessionStorageError() const { return m_sessionStorageError; }
    /// Why the stored session could not be read (the secret store refused); none once it was
    /// read, or a sign-in or sign-out settled who is signed in.
    std::optional<QString> sessionReadError() const { return m_sessionReadError; }
    /// Reads the stored session again after a refused read, and reports what it finds as
    /// InitialSession. False while the store still refuses. Never throws.
    QCoro::Task<bool> readStoredSessionAgain();
    /// Stores the current session again after the secret store refused it. Never throws.
    QCoro::Task<> storeSessionAgain();
    /// Reports the current session again as SignedIn, for a listener that held it back.
    void announceSession();
    /// Why the last session ended without the user signing out (the service refused it); none
    /// once a new session begins.
    std::optional<QString> endedReason() const { return m_endedReason; }

Q_SIGNALS:
    /// The access token to use from now on (empty after sign-out).
    void accessTokenChanged(const QString& token);
    void sessionStorageErrorChanged();
    void sessionReadErrorChanged();
    void endedReasonChanged();
    void unreachableChanged();

private:
    void ensureLoaded();
    /// Takes the stored bytes as the session; none, or bytes that do not decode, are no session.
    void adoptStoredSession(const std::optional<QByteArray>& bytes);
    void setSession(const SupabaseSession& session, AuthChangeEvent event);
    /// Forgets the session here, marking it ended until its stored copy is gone; `reason` says
    /// why when the service, not the user, ended it.
    void clearSession(std::optional<QString> reason = std::nullopt);
    void publish(AuthChangeEvent event);
    void persist();
    QCoro::Task<> storeSession(QByteArray bytes, QString accessToken, QString refreshToken);
    QCoro::Task<> forgetStoredSession(QStringList marks);
    /// Removes a stored session that was signed out, then revokes it with the service.
    QCoro::Task<> endStoredSession(SupabaseSession ended);
    /// Ends the session with the service (every session of the user while none began since
    /// `generation`); an access token the service no longer takes is renewed with the
    /// session's refresh token first. Never throws.
    QCoro::Task<> revoke(SupabaseSession session, quint64 generation);
    /// Every session of the user while no session began since `generation`; else only the
    /// one the token belongs to, so a newer session of the same user stays.
    QCoro::Task<SupabaseResponse> logOut(QString accessToken, quint64 generation);
    /// Keeps the session after a refresh the auth service did not refuse, and tries again
    /// later.
    void refreshFailed(const SupabaseError& error);
    /// Counts refreshes failed in a row, telling when the back end comes in or out of reach.
    void setFailures(int failures);
    void setSessionStorageError(std::optional<QString> error);
    void setSessionReadError(std::optional<QString> error);
    void scheduleRefresh();
    QCoro::Task<> autoRefresh();
    QCoro::Task<> refreshOnce();
    QCoro::Task<SupabaseResponse> post(QString endpoint, QJsonObject body,
                                       QList<QPair<QString, QString>> query = {});

    SupabaseClient& m_client;
    SessionStorage& m_storage;
    Clock& m_clock;
    Timing m_timing;
    bool m_loaded = false;
    std::optional<SupabaseSession> m_session;
    std::optional<QString> m_sessionStorageError;
    std::optional<QString> m_sessionReadError;
    std::optional<QString> m_endedReason;
    EndedSessions* m_ended = nullptr;
    /// The refresh token of the session the store holds as far as this run knows.
    std::optional<QString> m_storedRefreshToken;
    /// Counts sessions begun (not refreshed), so a slow sign-out can tell it was overtaken.
    quint64 m_generation = 0;
    bool m_rereading = false;
    /// The service has answered for the current session during this run.
    bool m_verified = false;
    int m_failures = 0;
    /// The access token a refresh gave after a call was refused.
    QString m_renewedForRefusal;
    /// The last few access tokens the current session had before its refreshes: a call refused
    /// with one of them is sent again with the session's newer token, never another session's.
    QStringList m_earlierAccessTokens;
    /// The session (by generation) whose sign-out waits for the service's answer.
    std::optional<quint64> m_signingOut;
    std::vector<std::weak_ptr<AsyncQueue<AuthStateChange>>> m_subscribers;
    /// The refresh on its way, shared by the callers of the session it was started for.
    struct RefreshInFlight
    {
        std::shared_ptr<QCoro::Task<>> task;
        quint64 generation = 0;
    };
    RefreshInFlight m_refreshInFlight;
    QTimer m_refreshTimer;
    std::chrono::milliseconds m_nextRetry{0};
};

} // namespace ovra
