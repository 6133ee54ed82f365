#pragma once

#include "CallbackWait.h"
#include "GoogleAccount.h"
#include "GoogleConnectionState.h"
#include "IdTokenValidator.h"
#include "OAuthTokens.h"
#include "PKCEChallenge.h"
#include "UserSession.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace ovra {

class AccountManager;
class Clock;
class GoogleAuthConfig;
class GoogleTokenClient;
class KeychainManager;
class NotificationCenter;
class OAuthCallbackServer;

/// Connects Google accounts through the browser: OAuth 2.0 authorisation code with PKCE, a
/// state value and an OpenID nonce, the redirect arriving at a loopback listener. Each
/// connected account lands in AccountManager with its tokens. Also the single-user token set
/// of earlier versions: its access token on demand and disconnect().
class GoogleAuthManager : public QObject
{
    Q_OBJECT
public:
    using OpenBrowser = CallbackWait::OpenBrowser;
    /// Copies a connected account to the back end; failures are only logged.
    using CloudPush = std::function<QCoro::Task<>(GoogleAccount, OAuthTokens)>;
    /// Deletes an account's cloud row (its tokens go with it) by Google's user id. Throws.
    using CloudRemove = std::function<QCoro::Task<>(QString providerUserId)>;

    static constexpr std::chrono::milliseconds kCallbackTimeout = CallbackWait::kTimeLimit;
    /// What is asked of the account: who it is, its calendar read-only, its mail read and
    /// drafts written.
    static const QStringList& scopes();

    GoogleAuthManager(const GoogleAuthConfig& config, const GoogleTokenClient& tokens,
                      KeychainManager& keychain, AccountManager& accounts,
                      NotificationCenter& center, const Clock& clock, OpenBrowser openBrowser,
                      CloudPush cloudPush = {}, CloudRemove cloudRemove = {},
                      const UserSession* session = nullptr, QObject* parent = nullptr);
    ~GoogleAuthManager() override;

    GoogleConnectionState state() const { return m_state; }

    /// Runs the sign-in; the connected account, or none on failure (see state()). A second
    /// call while one waits for the browser ends the first, which then returns none and
    /// leaves the state to the second. Posts "accountDidAdd" and "googleAuthDidConnect".
    QCoro::Task<std::optional<GoogleAccount>> connect();
    /// The single-user access token, refreshed within 60 s of expiry. Throws OAuthError
    /// (notAuthenticated, noRefreshToken, tokenRefreshFailed, networkError), DecodeError or
    /// KeychainError.
    QCoro::Task<QString> validAccessToken();
    /// Revokes and deletes the single-user tokens, then posts "googleAuthDidDisconnect".
    QCoro::Task<> disconnect();
    /// Removes a connected account everywhere: here at once (with its tokens), its cloud row,
    /// and Google's grant (its refresh token revoked), so no sign-in brings it back. Failures
    /// of the last two are logged.
    QCoro::Task<> removeAccount(QUuid id);

    /// For tests: a shorter wait for the browser.
    void setCallbackTimeout(std::chrono::milliseconds timeout) { m_callbackTimeout = timeout; }

Q_SIGNALS:
    void stateChanged();

private:
    struct Flow;

    void setState(GoogleConnectionState state);
    /// Connected while an account is stored (or the single-user set is usable), else
    /// disconnected; left alone while a sign-in runs or shows its error.
    void restoreConnectionState();
    QUrl authorizationUrl(const Flow& flow) const;
    QCoro::Task<GoogleAccount> runFlow(quint64 generation, std::optional<SessionScope> scope);
    void fail(const std::exception_ptr& error);
    void releaseServer();
    QCoro::Task<> pushToCloud(GoogleAccount account, OAuthTokens tokens);

    const GoogleAuthConfig& m_config;
    const GoogleTokenClient& m_tokens;
    KeychainManager& m_keychain;
    AccountManager& m_accounts;
    NotificationCenter& m_center;
    const Clock& m_clock;
    OpenBrowser m_openBrowser;
    CloudPush m_cloudPush;
    CloudRemove m_cloudRemove;
    /// When set, a sign-in belongs to the session it began in and ends with it.
    const UserSession* m_session;
    IdTokenValidator m_validator;
    GoogleConnectionState m_state;
    std::chrono::milliseconds m_callbackTimeout = kCallbackTimeout;
    /// Counts sign-ins, so one that was superseded knows it.
    quint64 m_generation = 0;
    /// The browser's redirect: the loopback listener hands it to the wait.
    CallbackWait m_wait;
    QPointer<OAuthCallbackServer> m_server;
    std::unique_ptr<Flow> m_flow;
};

} // namespace ovra
