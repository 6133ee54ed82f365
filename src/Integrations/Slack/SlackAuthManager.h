#pragma once

#include "CancelToken.h"
#include "ConnectFailure.h"
#include "ConnectFlow.h"
#include "ConnectionProvider.h"
#include "ConnectionState.h"
#include "RefusedTokens.h"
#include "SessionScope.h"
#include "SlackWorkspace.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <functional>

namespace ovra {

class Clock;
class ConnectedAccountsSync;
class HttpClient;
class NotificationCenter;
class SlackKeychainManager;
class SupabaseManager;
class UserDefaults;

/// The one way Slack workspaces join and leave: the browser connect through the back end's
/// "slack-oauth" function (its start address records the signed-in user and the connect's
/// state; the callback carrying that state brings a session key that only this user can trade
/// for the token), the workspace and token stored and copied to the cloud, removal with the
/// token revoked at Slack and the workspace's cached signals and cloud row deleted, and the
/// outcome of each sync. A workspace marked for re-authorisation stays so, across restarts,
/// until the user reconnects. Connects belong to the session they began in. GUI thread only.
class SlackAuthManager : public QObject
{
    Q_OBJECT
public:
    using OpenBrowser = ConnectFlow::OpenBrowser;

    static inline const QString kCallbackHost = QStringLiteral("slack");
    static inline const QString kFunction = QStringLiteral("slack-oauth");
    static inline const QString kConnectNotification = QStringLiteral("slackAuthDidConnect");
    static inline const QString kUpdateNotification = QStringLiteral("slackWorkspaceUpdated");
    static inline const QString kDisconnectNotification = QStringLiteral("slackAuthDidDisconnect");
    static constexpr std::chrono::milliseconds kCallbackTimeout = ConnectFlow::kCallbackTimeout;
    static constexpr std::chrono::milliseconds kRevokeTimeout{60000};

    SlackAuthManager(SlackKeychainManager& store, ConnectedAccountsSync& cloud,
                     SupabaseManager& supabase, HttpClient& http, UserDefaults& defaults,
                     NotificationCenter& center, const Clock& clock, OpenBrowser openBrowser,
                     QUrl apiBaseUrl, QObject* parent = nullptr);
    ~SlackAuthManager() override;

    ConnectionState state() const { return m_state; }
    /// The signed-in user's session scope: a sync's writes end with it.
    SessionScope session() const;
    QList<SlackWorkspace> workspaces() const;
    void setCallbackTimeout(std::chrono::milliseconds timeout)
    {
        m_flow.setCallbackTimeout(timeout);
    }

    /// The whole browser connect; true when a workspace was stored. A failure ends in the
    /// error state. Never throws.
    QCoro::Task<bool> connect();
    /// Why the last connect ended without connecting; none after a success or a connect
    /// called off.
    const std::optional<ConnectFailure>& lastFailure() const { return m_lastFailure; }
    /// The "ovra://slack" callback: ends the waiting connect when it carries that connect's
    /// state; any other is dropped.
    void handleCallback(const QUrl& url);
    /// Revokes the workspace's token at Slack and deletes it here and in the cloud. Never
    /// throws.
    QCoro::Task<> disconnect(QUuid workspaceId);
    QCoro::Task<> disconnectAll();
    /// What a sync found (needsReauth when Slack refused the token). This and the one below
    /// write in the background, and nothing once the session they began in has ended.
    void updateWorkspaceStatus(const QUuid& workspaceId, SlackWorkspace::WorkspaceStatus status);
    /// Slack refused `accessToken` of the workspace: it is not sent again, and the workspace
    /// needs re-authorisation unless a reconnect has stored another token meanwhile.
    void markRefused(const QUuid& workspaceId, const QString& accessToken);
    /// True when the workspace's token `accessToken` is one Slack refused, or, for a workspace
    /// marked before the token was, when the workspace needs re-authorisation at all.
    bool isRefused(const SlackWorkspace& workspace, const QString& accessToken) const;
    /// A sync that succeeded: the workspace is good and synced now, in one write, so that no
    /// second write of the record can put back what the first changed.
    void recordSuccessfulSync(const QUuid& workspaceId);

Q_SIGNALS:
    void stateChanged();
    /// A workspace was stored, removed or changed its status.
    void workspacesChanged();

private:
    /// What a connect produced.
    struct Grant
    {
        QString accessToken;
        std::optional<QString> scope;
        QString teamId;
        QString teamName;
        QString userId;
    };

    static ConnectionProvider connectionProvider();
    QCoro::Task<bool> runConnect();
    QCoro::Task<Grant> grantFrom(QUrl callback, CancelToken cancel);
    QCoro::Task<Grant> fetchTokens(QString sessionKey, CancelToken cancel);
    /// Stores the connect's workspace and token; false when this object went away meanwhile.
    /// Throws notAuthenticated once the connect's session has ended, before or between the
    /// writes, and a storage Error when a write failed.
    QCoro::Task<bool> storeWorkspace(Grant grant, SessionScope scope);
    /// Writes a workspace a sync changed (the store refuses a write a wipe overtook);
    /// `announce` tells the list and the state.
    QCoro::Task<> writeBack(SlackWorkspace workspace, bool announce);
    QCoro::Task<> pushToCloud(SlackWorkspace workspace, QString accessToken);
    QCoro::Task<> removeFromCloud(QString teamId);
    QCoro::Task<> revokeToken(QString accessToken);
    void forgetCache(const QString& teamId);
    /// True once the session current now has ended; never when none was.
    std::function<bool()> sessionEnded() const;
    void setState(const ConnectionState& state);
    void deriveState();
    void onSignedInChanged();
    void onStoreChanged();

    SlackKeychainManager& m_store;
    ConnectedAccountsSync& m_cloud;
    SupabaseManager& m_supabase;
    HttpClient& m_http;
    UserDefaults& m_defaults;
    NotificationCenter& m_center;
    const Clock& m_clock;
    QUrl m_apiBaseUrl;
    const ConnectionProvider m_provider = connectionProvider();
    ConnectFlow m_flow;
    RefusedTokens m_refused;
    ConnectionState m_state;
    std::optional<ConnectFailure> m_lastFailure;
    CancelToken m_lifetime;
};

} // namespace ovra
