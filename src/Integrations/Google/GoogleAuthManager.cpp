#include "GoogleAuthManager.h"

#include "AccountManager.h"
#include "Async.h"
#include "Clock.h"
#include "ErrorText.h"
#include "GoogleAuthConfig.h"
#include "GoogleKeychainManager.h"
#include "GoogleTokenClient.h"
#include "KeychainManager.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "OAuthCallbackServer.h"
#include "OAuthError.h"

#include <QGuiApplication>
#include <QUrlQuery>
#include <QWindow>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("GoogleAuthManager");

void bringAppToFront()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    if (windows.isEmpty())
        return;
    windows.first()->raise();
    windows.first()->requestActivate();
}

// Thrown inside a sign-in that a newer one replaced, or whose manager is gone; it ends quietly.
struct Superseded
{};

} // namespace

/// The values of one sign-in attempt.
struct GoogleAuthManager::Flow
{
    PKCEChallenge pkce;
    QString state;
    QString nonce;
    QString redirectUri;
};

const QStringList& GoogleAuthManager::scopes()
{
    static const QStringList list{
        QStringLiteral("openid"),
        QStringLiteral("email"),
        QStringLiteral("profile"),
        QStringLiteral("https://www.googleapis.com/auth/calendar.readonly"),
        QStringLiteral("https://www.googleapis.com/auth/gmail.readonly"),
        QStringLiteral("https://www.googleapis.com/auth/gmail.compose")};
    return list;
}

GoogleAuthManager::GoogleAuthManager(const GoogleAuthConfig& config,
                                     const GoogleTokenClient& tokens, KeychainManager& keychain,
                                     AccountManager& accounts, NotificationCenter& center,
                                     const Clock& clock, OpenBrowser openBrowser,
                                     CloudPush cloudPush, CloudRemove cloudRemove,
                                     const UserSession* session, QObject* parent)
    : QObject(parent), m_config(config), m_tokens(tokens), m_keychain(keychain),
      m_accounts(accounts), m_center(center), m_clock(clock), m_openBrowser(std::move(openBrowser)),
      m_cloudPush(std::move(cloudPush)), m_cloudRemove(std::move(cloudRemove)), m_session(session),
      m_validator(config, clock)
{
    restoreConnectionState();
    QObject::connect(&m_accounts, &AccountManager::googleAccountsChanged, this,
                     [this] { restoreConnectionState(); });
}

GoogleAuthManager::~GoogleAuthManager() = default;

void GoogleAuthManager::setState(GoogleConnectionState state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void GoogleAuthManager::restoreConnectionState()
{
    using Kind = GoogleConnectionState::Kind;
    if (m_state.kind == Kind::connecting || m_state.kind == Kind::error)
        return;
    const QList<GoogleAccount> accounts = m_accounts.googleAccounts();
    if (!accounts.isEmpty()) {
        const GoogleAccount& first = accounts.first();
        setState(GoogleConnectionState::connected(first.email.value_or(QString())));
        return;
    }
    const std::optional<GoogleUserInfo> user = m_keychain.loadUserInfo();
    const std::optional<OAuthTokens> tokens = user ? m_keychain.loadTokens() : std::nullopt;
    const bool usable =
        tokens &&
        (tokens->refreshToken ||
         m_clock.now() < tokens->expiresAt.addSecs(-GoogleKeychainManager::kExpiryMarginSeconds));
    setState(usable ? GoogleConnectionState::connected(user->email)
                    : GoogleConnectionState::disconnected());
}

QCoro::Task<std::optional<GoogleAccount>> GoogleAuthManager::connect()
{
    const quint64 generation = ++m_generation;
    // A sign-in still waiting for the browser ends here; it sees it was superseded.
    m_wait.abandon(OAuthError::make(OAuthError::Case::userCancelled));
    releaseServer();
    m_flow.reset();
    setState(GoogleConnectionState::connecting());
    // The browser may take minutes: this manager can be gone by the time the flow ends.
    const QPointer<GoogleAuthManager> self(this);
    const std::optional<SessionScope> scope =
        m_session ? std::optional(m_session->current()) : std::nullopt;
    try {
        if (scope && !scope->isActive())
            throw OAuthError::make(OAuthError::Case::notAuthenticated);
        co_return co_await runFlow(generation, scope);
    } catch (...) {
        if (self && generation == m_generation)
            fail(std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<GoogleAccount> GoogleAuthManager::runFlow(quint64 generation,
                                                      std::optional<SessionScope> scope)
{
    const auto ensureCurrent = [self = QPointer<GoogleAuthManager>(this), generation, scope] {
        if (!self || generation != self->m_generation)
            throw Superseded{};
        // Signed out meanwhile: nothing of this sign-in is kept for anyone.
        if (scope && !scope->isActive())
            throw OAuthError::make(OAuthError::Case::userCancelled);
    };
    // Without a client id Google would only show an error page.
    const QString clientID = m_config.clientID();
    if (clientID.isEmpty())
        throw OAuthError::make(OAuthError::Case::invalidConfiguration);

    // A child of the wait it feeds, so it never outlives it.
    auto* server = new OAuthCallbackServer(m_wait, &m_wait);
    m_server = server;
    const quint16 port = server->start();
    m_flow = std::make_unique<Flow>(Flow{PKCEChallenge::generate(), PKCEChallenge::randomString(),
                                         PKCEChallenge::randomString(),
                                         QStringLiteral("http://localhost:%1").arg(port)});
    CallbackWait::openBrowser(m_openBrowser, authorizationUrl(*m_flow));

    QUrl redirect;
    try {
        // The listener hands over only the redirect carrying this sign-in's state.
        redirect = co_await m_wait.wait(m_flow->state, scope, m_callbackTimeout);
    } catch (...) {
        ensureCurrent();
        throw;
    }
    ensureCurrent();
    bringAppToFront();
    const std::optional<OAuthCallbackResult> callback =
        OAuthCallbackServer::extractCodeAndState(redirect);
    if (!callback) {
        throw OAuthError::authorizationDenied(
            OAuthCallbackServer::extractError(redirect).value_or(QString()));
    }
    log::info(kComponent,
              QStringLiteral("Callback received - code length: %1, state: %2")
                  .arg(callback->code.size())
                  .arg(callback->state ? QStringLiteral("present") : QStringLiteral("missing")));
    releaseServer();

    log::info(kComponent, QStringLiteral("Exchanging code for tokens..."));
    log::info(kComponent,
              QStringLiteral("Using client ID: ") + clientID.left(20) + QStringLiteral("..."));
    log::info(kComponent,
              QStringLiteral("Client secret present: ") +
                  (m_config.clientSecret() ? QStringLiteral("true") : QStringLiteral("false")));
    const Flow flow = *m_flow;
    const TokenResponse response =
        co_await m_tokens.exchangeCode(callback->code, flow.pkce.verifier, flow.redirectUri);
    ensureCurrent();
    const IdTokenClaims claims =
        m_validator.validate(response.idToken.value_or(QString()), flow.nonce);
    const OAuthTokens tokens = response.toTokens(m_clock.now());
    log::info(kComponent,
              QStringLiteral("Token exchange successful - email: ") +
                  (claims.email ? redact::email(*claims.email) : QStringLiteral("nil")));

    const QPointer<GoogleAuthManager> self(this);
    const GoogleAccount account =
        co_await m_accounts.addOrUpdateAccount(claims.sub, claims.email, claims.name, tokens);
    if (!self)
        throw Superseded{};
    if (scope && !scope->isActive()) {
        // A sign-out's wipe that began while the tokens were stored kept none of the account;
        // a session that ended without one takes it back out here.
        if (m_accounts.account(account.id))
            co_await m_accounts.removeAccount(account.id);
        throw OAuthError::make(OAuthError::Case::userCancelled);
    }
    // The store logs its own failure and never throws; an account it could not keep is no
    // connection.
    if (!m_accounts.account(account.id))
        throw Error(ErrorKind::Storage, QStringLiteral("The account could not be saved"));
    setState(
        GoogleConnectionState::connected(claims.email.value_or(claims.name.value_or(claims.sub))));
    if (m_cloudPush)
        async::spawn(this, pushToCloud(account, tokens), QStringLiteral("GoogleCloudPush"));
    m_center.post(QStringLiteral("accountDidAdd"), QVariant::fromValue(account));
    m_center.post(QStringLiteral("googleAuthDidConnect"));
    co_return account;
}

QUrl GoogleAuthManager::authorizationUrl(const Flow& flow) const
{
    QUrlQuery query;
    query.setQueryItems({
        {QStringLiteral("client_id"), m_config.clientID()},
        {QStringLiteral("redirect_uri"), flow.redirectUri},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), scopes().join(QLatin1Char(' '))},
        {QStringLiteral("code_challenge"), flow.pkce.challenge},
        {QStringLiteral("code_challenge_method"), flow.pkce.method},
        {QStringLiteral("access_type"), QStringLiteral("offline")},
        {QStringLiteral("prompt"), QStringLiteral("consent")},
        {QStringLiteral("state"), flow.state},
        {QStringLiteral("nonce"), flow.nonce},
    });
    QUrl url = m_config.endpoints().authorization;
    // Spaces as %20 and every reserved character escaped, so no value can split another.
    url.setQuery(query.query(QUrl::FullyEncoded).replace(QLatin1Char('+'), QStringLiteral("%2B")),
                 QUrl::StrictMode);
    return url;
}

void GoogleAuthManager::fail(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const OAuthError& e) {
        log::error(kComponent, QStringLiteral("OAuth error: ") + e.errorDescription());
        setState(e.errorCase() == OAuthError::Case::userCancelled
                     ? GoogleConnectionState::disconnected()
                     : GoogleConnectionState::error(e.errorDescription()));
    } catch (const std::exception& e) {
        log::error(kComponent, QStringLiteral("Unexpected error: ") + describeError(error));
        setState(GoogleConnectionState::error(QString::fromUtf8(e.what())));
    } catch (...) {
        log::error(kComponent, QStringLiteral("Unexpected error: ") + describeError(error));
        setState(GoogleConnectionState::error(QStringLiteral("Unexpected error")));
    }
    releaseServer();
    m_flow.reset();
}

void GoogleAuthManager::releaseServer()
{
    if (!m_server)
        return;
    OAuthCallbackServer* server = m_server;
    m_server.clear();
    // Deleted from the event loop: this may run inside the server's own read handler.
    server->deleteLater();
    server->stop();
}

QCoro::Task<> GoogleAuthManager::pushToCloud(GoogleAccount account, OAuthTokens tokens)
{
    try {
        co_await m_cloudPush(std::move(account), std::move(tokens));
    } catch (const std::exception& e) {
        log::error(kComponent, QStringLiteral("Failed to sync account to cloud: ") +
                                   QString::fromUtf8(e.what()));
    }
}

QCoro::Task<QString> GoogleAuthManager::validAccessToken()
{
    const std::optional<OAuthTokens> stored = m_keychain.loadTokens();
    if (!stored)
        throw OAuthError::make(OAuthError::Case::notAuthenticated);
    if (m_clock.now() < stored->expiresAt.addSecs(-GoogleKeychainManager::kExpiryMarginSeconds))
        co_return stored->accessToken;
    if (!stored->refreshToken)
        throw OAuthError::make(OAuthError::Case::noRefreshToken);
    const OAuthTokens fresh = co_await m_tokens.refresh(*stored->refreshToken);
    m_keychain.saveTokens(fresh);
    co_return fresh.accessToken;
}

QCoro::Task<> GoogleAuthManager::disconnect()
{
    // Deleted before Google is told: the local sign-out holds even if this manager goes while
    // the revocations are under way.
    const std::optional<OAuthTokens> tokens = m_keychain.loadTokens();
    m_keychain.deleteTokens();
    m_keychain.deleteUserInfo();
    if (tokens) {
        const QPointer<GoogleAuthManager> self(this);
        const GoogleTokenClient& client = m_tokens;
        co_await client.revoke(tokens->accessToken);
        if (tokens->refreshToken && self)
            co_await client.revoke(*tokens->refreshToken);
        if (!self)
            co_return;
    }
    setState(GoogleConnectionState::disconnected());
    m_center.post(QStringLiteral("googleAuthDidDisconnect"));
}

QCoro::Task<> GoogleAuthManager::removeAccount(QUuid id)
{
    const std::optional<GoogleAccount> account = m_accounts.account(id);
    if (!account)
        co_return;
    const std::optional<OAuthTokens> tokens = m_accounts.loadTokens(id);
    // The cloud row is the remover's: a user signed in after a sign-out meanwhile keeps theirs.
    const std::optional<SessionScope> scope =
        m_session ? std::optional(m_session->current()) : std::nullopt;
    // Gone here first: whatever happens to the requests below, this machine keeps nothing.
    const QPointer<GoogleAuthManager> self(this);
    const CloudRemove cloudRemove = m_cloudRemove;
    const GoogleTokenClient& client = m_tokens;
    co_await m_accounts.removeAccount(id);
    if (cloudRemove && (!scope || scope->isActive())) {
        try {
            co_await cloudRemove(account->providerUserId);
        } catch (const std::exception& e) {
            log::error(kComponent,
                       QStringLiteral("Failed to remove account from cloud: ") + loggableError(e));
        }
    }
    // Revoking the refresh token ends the whole grant, access tokens included.
    if (tokens && self)
        co_await client.revoke(tokens->refreshToken.value_or(tokens->accessToken));
}

} // namespace ovra
