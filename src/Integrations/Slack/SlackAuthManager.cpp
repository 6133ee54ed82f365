#include "SlackAuthManager.h"

#include "Async.h"
#include "BackendFunction.h"
#include "Clock.h"
#include "ConnectedAccountsSync.h"
#include "ErrorText.h"
#include "Json.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "OAuthError.h"
#include "ServiceRequest.h"
#include "SlackKeychainManager.h"
#include "SupabaseManager.h"
#include "UserDefaults.h"

#include <QPointer>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("SlackAuth");
const QString kTokenRoute = QStringLiteral("token");

/// The first item named `key` of the callback's query; an item without "=" is absent.
std::optional<QString> callbackValue(const QUrl& url, const QString& key)
{
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& item : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const auto decode = [](QString text) {
            return QUrl::fromPercentEncoding(
                text.replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8());
        };
        if (decode(item.left(equals)) == key)
            return decode(item.mid(equals + 1));
    }
    return std::nullopt;
}

bool complete(const std::optional<QString>& value)
{
    return value && !value->isEmpty();
}

} // namespace

SlackAuthManager::SlackAuthManager(SlackKeychainManager& store, ConnectedAccountsSync& cloud,
                                   SupabaseManager& supabase, HttpClient& http,
                                   UserDefaults& defaults, NotificationCenter& center,
                                   const Clock& clock, OpenBrowser openBrowser, QUrl apiBaseUrl,
                                   QObject* parent)
    : QObject(parent), m_store(store), m_cloud(cloud), m_supabase(supabase), m_http(http),
      m_defaults(defaults), m_center(center), m_clock(clock), m_apiBaseUrl(std::move(apiBaseUrl)),
      m_flow(m_provider, supabase, http, std::move(openBrowser)),
      m_refused(defaults, QStringLiteral("slack_workspaces"))
{
    QObject::connect(&m_supabase, &SupabaseManager::isAuthenticatedChanged, this,
                     &SlackAuthManager::onSignedInChanged);
    // The cloud copy writes the store itself (a restore, a removal made on another machine):
    // the state and the list follow once it has done so.
    QObject::connect(&m_cloud, &ConnectedAccountsSync::isSyncingChanged, this, [this] {
        if (!m_cloud.isSyncing())
            onStoreChanged();
    });
    QObject::connect(&m_cloud, &ConnectedAccountsSync::realtimeChangeHandled, this,
                     &SlackAuthManager::onStoreChanged);
    // A workspace Slack refused stays marked: a restart does not make its token good again.
    deriveState();
}

SlackAuthManager::~SlackAuthManager()
{
    m_lifetime.cancel();
}

ConnectionProvider SlackAuthManager::connectionProvider()
{
    ConnectionProvider provider;
    provider.component = kComponent;
    provider.function = kFunction;
    provider.callbackHost = kCallbackHost;
    provider.serviceName = QStringLiteral("Slack");
    provider.rowNoun = QStringLiteral("workspace");
    return provider;
}

SessionScope SlackAuthManager::session() const
{
    return m_supabase.session().current();
}

QList<SlackWorkspace> SlackAuthManager::workspaces() const
{
    return m_store.loadWorkspaces();
}

void SlackAuthManager::setState(const ConnectionState& state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void SlackAuthManager::deriveState()
{
    const qsizetype count = m_store.loadWorkspaces().size();
    setState(count > 0 ? ConnectionState::connected(count) : ConnectionState::disconnected());
}

void SlackAuthManager::onSignedInChanged()
{
    // Sign-out wiped the workspaces before this; sign-in restores them later.
    if (!m_supabase.isAuthenticated()) {
        m_flow.abandonWait(OAuthError::make(OAuthError::Case::notAuthenticated));
        m_refused.forgetAll();
    }
    onStoreChanged();
}

void SlackAuthManager::onStoreChanged()
{
    deriveState();
    Q_EMIT workspacesChanged();
}

QCoro::Task<bool> SlackAuthManager::connect()
{
    QPointer<SlackAuthManager> self(this);
    m_lastFailure.reset();
    QString failure;
    std::optional<ConnectFailure> why;
    try {
        co_return co_await runConnect();
    } catch (const OAuthError& e) {
        failure = e.errorDescription();
        why = ConnectFailure::of(e, kFunction);
        // Ended by a later connect, which owns the state now.
        if (self && e.errorCase() == OAuthError::Case::userCancelled && m_flow.isWaiting())
            co_return false;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        why = ConnectFailure::of(e, kFunction);
    }
    if (self) {
        log::error(kComponent, QStringLiteral("Error: ") + failure);
        setState(ConnectionState::error(failure));
        m_lastFailure = why;
    }
    co_return false;
}

QCoro::Task<bool> SlackAuthManager::runConnect()
{
    log::info(kComponent, QStringLiteral("Starting OAuth connection flow..."));
    setState(ConnectionState::connecting());
    // The connect belongs to the session it began in: once that ended it stores nothing.
    const SessionScope scope = m_supabase.session().current();
    if (!scope.isActive())
        throw OAuthError::make(OAuthError::Case::notAuthenticated);
    QPointer<SlackAuthManager> self(this);
    // The function records the signed-in user with the state it makes for this connect: only
    // the callback carrying that state is this connect's answer, and its session key is worth
    // something to this user alone. A forged link, or another connect's late one, is dropped.
    const QList<QPair<QString, QString>> noQuery;
    const QUrl callback = co_await m_flow.callback(noQuery, scope);
    if (!self)
        co_return false;
    const Grant grant = co_await grantFrom(callback, scope.token());
    if (!self)
        co_return false;
    if (!co_await storeWorkspace(grant, scope))
        co_return false;
    log::info(kComponent, QStringLiteral("Connected to %1!").arg(redact::text(grant.teamName)));
    co_return true;
}

void SlackAuthManager::handleCallback(const QUrl& url)
{
    m_flow.handleCallback(url);
}

QCoro::Task<SlackAuthManager::Grant> SlackAuthManager::grantFrom(QUrl callback, CancelToken cancel)
{
    if (const auto error = callbackValue(callback, QStringLiteral("error"))) {
        log::error(kComponent, QStringLiteral("OAuth error: ") + *error);
        throw OAuthError::authorizationDenied(*error);
    }
    // Only the key: a token in the address would have been readable by every local user.
    if (const auto session = callbackValue(callback, QStringLiteral("session"));
        complete(session)) {
        log::info(kComponent, QStringLiteral("Fetching tokens with session key..."));
        co_return co_await fetchTokens(*session, std::move(cancel));
    }
    log::error(kComponent, QStringLiteral("No session in callback"));
    throw OAuthError::make(OAuthError::Case::invalidResponse);
}

QCoro::Task<SlackAuthManager::Grant> SlackAuthManager::fetchTokens(QString sessionKey,
                                                                   CancelToken cancel)
{
    // The key is worth nothing without the signed-in user's token, which goes with it.
    // Named values: g++ cannot take literals in a brace list across co_await.
    const QList<QPair<QString, QString>> query{{QStringLiteral("session"), sessionKey}};
    const QByteArray method("GET");
    const HttpResult reply = co_await backendFunction::call(m_supabase, m_http, kFunction, method,
                                                            kTokenRoute, query, std::move(cancel));
    if (reply.isTransportError())
        throw HttpClient::transportFailure(*reply.error);
    // The body holds the token: only the status is logged.
    log::info(kComponent, QStringLiteral("Token response status: %1").arg(reply.status));
    if (reply.status != 200)
        throw OAuthError::tokenExchangeFailed(QStringLiteral("HTTP %1").arg(reply.status));
    const QJsonObject answer = json::parseObject(reply.body);
    const bool ok = json::requireBool(answer, QStringLiteral("ok"));
    Grant grant;
    const auto token = json::optionalString(answer, QStringLiteral("access_token"));
    const auto teamId = json::optionalString(answer, QStringLiteral("team_id"));
    const auto teamName = json::optionalString(answer, QStringLiteral("team_name"));
    const auto userId = json::optionalString(answer, QStringLiteral("user_id"));
    if (!ok || !complete(token) || !complete(teamId) || !complete(teamName) || !complete(userId))
        throw OAuthError::tokenExchangeFailed(
            json::optionalString(answer, QStringLiteral("error"))
                .value_or(QStringLiteral("Invalid response - missing fields")));
    co_return Grant{*token, json::optionalString(answer, QStringLiteral("scope")), *teamId,
                    *teamName, *userId};
}

QCoro::Task<bool> SlackAuthManager::storeWorkspace(Grant grant, SessionScope scope)
{
    QPointer<SlackAuthManager> self(this);
    // Before each write: the connect's session still on. Once it ended, nothing more is
    // written, and the sign-out's wipe takes what was.
    const auto carryOn = [&] {
        if (self && !scope.isActive())
            throw OAuthError::make(OAuthError::Case::notAuthenticated);
        return bool(self);
    };
    const Error notStored(ErrorKind::Storage, QStringLiteral("The workspace could not be stored"));
    std::optional<SlackWorkspace> workspace = m_store.workspace(grant.teamId);
    const bool isNew = !workspace;
    if (workspace) {
        log::info(kComponent,
                  QStringLiteral("Updating existing workspace: ") + redact::text(grant.teamName));
        // The new token replaces the refused one: the workspace is good again.
        workspace->status = SlackWorkspace::WorkspaceStatus::ok;
        workspace->lastSyncAt = m_clock.now();
    } else {
        workspace.emplace();
        workspace->id = QUuid::createUuid();
        workspace->teamId = grant.teamId;
        workspace->teamName = grant.teamName;
        workspace->userId = grant.userId;
        workspace->addedAt = m_clock.now();
        log::info(kComponent, QStringLiteral("Creating new workspace with id=") +
                                  json::uuidString(workspace->id));
    }
    if (!carryOn())
        co_return false;
    const SlackWorkspaceTokens tokens{workspace->id, grant.accessToken,
                                      SlackWorkspaceTokens::typeOf(grant.accessToken), grant.scope};
    const bool tokensSaved = co_await m_store.saveTokens(tokens);
    if (!carryOn())
        co_return false;
    if (!tokensSaved)
        throw notStored;
    const bool saved = co_await m_store.saveWorkspace(*workspace);
    if (!carryOn())
        co_return false;
    if (!saved) {
        if (isNew)
            co_await m_store.deleteWorkspace(workspace->id);
        throw notStored;
    }
    if (isNew) {
        const SlackTokens legacyTokens{grant.accessToken, grant.teamId, grant.teamName};
        const SlackUserInfo legacyUser{grant.userId, {}, {}, grant.teamId, grant.teamName};
        const bool legacySaved = co_await m_store.saveLegacyItems(legacyTokens, legacyUser);
        if (!carryOn())
            co_return false;
        if (!legacySaved)
            log::warning(kComponent, QStringLiteral("Legacy tokens not saved"));
    }
    m_refused.forget(workspace->id);
    async::spawn(this, pushToCloud(*workspace, grant.accessToken),
                 isNew ? QStringLiteral("Slack workspace to cloud")
                       : QStringLiteral("Slack workspace update to cloud"));
    deriveState();
    Q_EMIT workspacesChanged();
    m_center.post(isNew ? kConnectNotification : kUpdateNotification,
                  QVariant::fromValue(workspace->id));
    co_return true;
}

QCoro::Task<> SlackAuthManager::pushToCloud(SlackWorkspace workspace, QString accessToken)
{
    try {
        co_await m_cloud.pushSlackWorkspace(std::move(workspace), std::move(accessToken));
    } catch (const std::exception& e) {
        log::error(kComponent,
                   QStringLiteral("Failed to sync workspace to cloud: ") + loggableError(e));
    }
}

QCoro::Task<> SlackAuthManager::removeFromCloud(QString teamId)
{
    try {
        co_await m_cloud.removeSlackWorkspace(std::move(teamId));
    } catch (const std::exception& e) {
        log::error(kComponent,
                   QStringLiteral("Failed to remove workspace from cloud: ") + loggableError(e));
    }
}

QCoro::Task<> SlackAuthManager::revokeToken(QString accessToken)
{
    HttpRequest request;
    request.method = "POST";
    try {
        request.url = serviceRequest::join(m_apiBaseUrl, QStringLiteral("/auth.revoke"));
    } catch (const std::exception&) {
        co_return;
    }
    request.headers = {{"Authorization", "Bearer " + accessToken.toUtf8()}};
    request.timeout = kRevokeTimeout;
    // Whatever Slack answers, the workspace goes here.
    co_await m_http.send(std::move(request), m_lifetime);
}

void SlackAuthManager::forgetCache(const QString& teamId)
{
    const QString key = SlackWorkspace::signalCacheKey(teamId);
    m_defaults.remove(key);
    m_defaults.remove(key + QStringLiteral("_timestamp"));
}

std::function<bool()> SlackAuthManager::sessionEnded() const
{
    // Removal begun signed out (workspaces of the older layout) has no session to outlive.
    const SessionScope scope = session();
    return [scope, bound = scope.isActive()] { return bound && !scope.isActive(); };
}

QCoro::Task<> SlackAuthManager::disconnect(QUuid workspaceId)
{
    QPointer<SlackAuthManager> self(this);
    // A sign-out during the removal wiped the workspace, and the cloud row is its user's:
    // a later session's store and rows are not this removal's.
    const auto over = sessionEnded();
    const std::optional<SlackWorkspace> workspace = m_store.workspace(workspaceId);
    if (!workspace)
        co_return;
    if (const auto tokens = m_store.tokens(workspaceId))
        co_await revokeToken(tokens->accessToken);
    if (!self || over())
        co_return;
    const bool deleted = co_await m_store.deleteWorkspace(workspaceId);
    if (!self || over())
        co_return;
    if (!deleted)
        log::error(kComponent, QStringLiteral("Workspace not deleted from the keychain"));
    forgetCache(workspace->teamId);
    m_refused.forget(workspaceId);
    // Its cloud row would bring it back, revoked token and all, at the next sign-in.
    co_await removeFromCloud(workspace->teamId);
    if (!self || over())
        co_return;
    deriveState();
    Q_EMIT workspacesChanged();
    m_center.post(kDisconnectNotification, QVariant::fromValue(workspaceId));
    log::info(kComponent, QStringLiteral("Disconnected: ") + redact::text(workspace->teamName));
}

QCoro::Task<> SlackAuthManager::disconnectAll()
{
    QPointer<SlackAuthManager> self(this);
    // The wipe below is this session's: after a sign-out and a new sign-in during the
    // revocations, the store holds the next session's workspaces.
    const auto over = sessionEnded();
    const QList<SlackWorkspace> workspaces = m_store.loadWorkspaces();
    for (const SlackWorkspace& workspace : workspaces) {
        if (const auto tokens = m_store.tokens(workspace.id))
            co_await revokeToken(tokens->accessToken);
        if (!self || over())
            co_return;
    }
    co_await m_store.deleteAll();
    if (!self || over())
        co_return;
    m_defaults.removeWithPrefix(QStringLiteral("cachedSignals_slack_"));
    m_refused.forgetAll();
    for (const SlackWorkspace& workspace : workspaces) {
        co_await removeFromCloud(workspace.teamId);
        if (!self || over())
            co_return;
    }
    setState(ConnectionState::disconnected());
    Q_EMIT workspacesChanged();
    m_center.post(kDisconnectNotification);
}

void SlackAuthManager::updateWorkspaceStatus(const QUuid& workspaceId,
                                             SlackWorkspace::WorkspaceStatus status)
{
    std::optional<SlackWorkspace> workspace = m_store.workspace(workspaceId);
    if (!workspace || workspace->status == status)
        return;
    workspace->status = status;
    async::spawn(this, writeBack(*workspace, true), QStringLiteral("Slack workspace status"));
}

void SlackAuthManager::markRefused(const QUuid& workspaceId, const QString& accessToken)
{
    m_refused.mark(workspaceId, accessToken);
    // A sync that began before a reconnect: the new token is untried, and the workspace good.
    if (const auto tokens = m_store.tokens(workspaceId);
        tokens && tokens->accessToken != accessToken)
        return;
    updateWorkspaceStatus(workspaceId, SlackWorkspace::WorkspaceStatus::needsReauth);
}

bool SlackAuthManager::isRefused(const SlackWorkspace& workspace, const QString& accessToken) const
{
    if (m_refused.hasMark(workspace.id))
        return m_refused.isRefused(workspace.id, accessToken);
    return workspace.status == SlackWorkspace::WorkspaceStatus::needsReauth;
}

void SlackAuthManager::recordSuccessfulSync(const QUuid& workspaceId)
{
    // A sync answered after a sign-out finds its workspace wiped, and writes nothing back.
    std::optional<SlackWorkspace> workspace = m_store.workspace(workspaceId);
    if (!workspace)
        return;
    const bool statusChanged = workspace->status != SlackWorkspace::WorkspaceStatus::ok;
    workspace->status = SlackWorkspace::WorkspaceStatus::ok;
    workspace->lastSyncAt = m_clock.now();
    async::spawn(this, writeBack(*workspace, statusChanged),
                 QStringLiteral("Slack workspace last sync"));
}

QCoro::Task<> SlackAuthManager::writeBack(SlackWorkspace workspace, bool announce)
{
    QPointer<SlackAuthManager> self(this);
    co_await m_store.saveWorkspace(std::move(workspace));
    if (!self || !announce)
        co_return;
    deriveState();
    Q_EMIT workspacesChanged();
}

} // namespace ovra
