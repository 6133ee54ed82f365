#pragma once

#include "AccountsSyncHooks.h"
#include "AsyncQueue.h"
#include "CancelToken.h"
#include "CloudConnectedAccount.h"
#include "OAuthTokens.h"
#include "RealtimeChange.h"
#include "SessionScope.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <optional>

namespace ovra {

class Clock;
class GoogleAccountStore;
class RealtimeChannel;
class SlackWorkspaceStore;
class SupabaseManager;
class TokenEncryption;
class UserDefaults;
struct GoogleAccount;
struct SlackWorkspace;

/// The cloud copy of the connected Google accounts and Slack workspaces (`connected_accounts`
/// with their encrypted `account_tokens`): pushes what is connected here, restores on sign-in
/// what is missing here, follows the rows' changes in real time, and wipes the local account
/// data on sign-out. Without a Slack store there are no local workspaces: Slack rows stay in
/// the cloud untouched and are not restored.
class ConnectedAccountsSync : public QObject, public AccountsSyncHooks
{
    Q_OBJECT
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(QString lastSyncError READ lastSyncError NOTIFY lastSyncErrorChanged)

public:
    /// What the other providers do when the session ends and starts; the composition root
    /// fills them in the order they must run.
    struct ProviderSteps
    {
        /// Awaited in order right after the sign-out handling: the other providers' caches, the
        /// engine's caches, feedback and sender data, IMAP accounts, the local calendars. Each
        /// is false when it could not remove all it had to.
        QList<std::function<QCoro::Task<WipeResult>()>> clearAfterSignOut;
        /// Awaited one after another after sign-in (each reports its own failures).
        QList<std::function<QCoro::Task<>()>> reloadAfterSignIn;
    };

    ConnectedAccountsSync(SupabaseManager& supabase, const TokenEncryption& encryption,
                          GoogleAccountStore& google, SlackWorkspaceStore* slack,
                          UserDefaults& defaults, Clock& clock, ProviderSteps steps,
                          QObject* parent = nullptr);

    bool isSyncing() const { return m_isSyncing; }
    QString lastSyncError() const { return m_lastSyncError; }
    bool isRealtimeActive() const;

    /// Writes the account and its tokens; an account already in the cloud gets new tokens only.
    /// Signed out: returns without writing. Throws the back end's or the encryption's error.
    QCoro::Task<> pushGoogleAccount(GoogleAccount account, OAuthTokens tokens);
    QCoro::Task<> pushSlackWorkspace(SlackWorkspace workspace, QString accessToken);
    /// Deletes the signed-in user's row of a Google account (its tokens go with it). Signed
    /// out: returns without writing. Throws the back end's error.
    QCoro::Task<> removeGoogleAccount(QString providerUserId);
    /// The same for a Slack workspace, by its team id: a workspace removed here does not come
    /// back at the next sign-in.
    QCoro::Task<> removeSlackWorkspace(QString teamId);

    QCoro::Task<> syncFromCloud() override;
    QCoro::Task<> startRealtimeSync() override;
    QCoro::Task<> stopRealtimeSync() override;
    QCoro::Task<> reloadAfterSignIn() override;
    QCoro::Task<WipeResult> clearLocalData() override;

Q_SIGNALS:
    void isSyncingChanged();
    void lastSyncErrorChanged();
    /// A realtime change has been handled completely (tests wait on it).
    void realtimeChangeHandled(ovra::RealtimeChange::Type type);

private:
    struct DecryptedTokens
    {
        QString accessToken;
        std::optional<QString> refreshToken;
        std::optional<QString> tokenType;
        std::optional<QDateTime> expiresAt;
        std::optional<QString> scope;
    };

    QCoro::Task<std::optional<CloudConnectedAccount>>
    findCloudAccount(QString provider, QString providerAccountId, QString userId);
    QCoro::Task<> createCloudAccount(GoogleAccount account, OAuthTokens tokens, SessionScope scope);
    QCoro::Task<> createCloudAccount(SlackWorkspace workspace, QString accessToken,
                                     SessionScope scope);
    QCoro::Task<QUuid> insertAccountRow(QJsonObject row);
    /// False when signed out (nothing was deleted).
    QCoro::Task<bool> removeCloudAccount(QString provider, QString providerAccountId);
    QCoro::Task<> updateCloudTokens(QUuid accountId, OAuthTokens tokens, SessionScope scope);
    QCoro::Task<> updateCloudTokens(QUuid accountId, QString accessToken, SessionScope scope);
    /// The tokens of a row; `missing` when the row has no tokens row (yet).
    struct TokensLookup
    {
        std::optional<DecryptedTokens> tokens;
        bool missing = false;
    };

    /// Both are true when the row was skipped because its tokens row is not there yet.
    QCoro::Task<bool> createLocalGoogleAccount(CloudConnectedAccount row, SessionScope scope);
    QCoro::Task<bool> createLocalSlackWorkspace(CloudConnectedAccount row, SessionScope scope);
    /// The tokens of a row being restored (`kind` names it in the log); none, and not missing,
    /// once this object or the session is gone.
    QCoro::Task<TokensLookup> tokensToRestore(QUuid accountId, QString kind, SessionScope scope);
    QCoro::Task<TokensLookup> fetchAndDecryptTokens(QUuid accountId, QString user);
    void pullAgainForTokens(const QList<QUuid>& rowIds, const SessionScope& scope);
    QCoro::Task<> pullAfter(std::chrono::milliseconds delay, CancelToken token);
    QCoro::Task<> migrateLocalAccountsIfNeeded(SessionScope scope);
    QCoro::Task<> listen(std::shared_ptr<AsyncQueue<RealtimeChange>> changes, SessionScope scope);
    QCoro::Task<> handleRealtimeChange(RealtimeChange change, SessionScope scope);
    QCoro::Task<> handleRemoteDelete(QString provider, QString providerAccountId);
    void setSyncing(bool syncing);
    void setLastSyncError(const QString& error);

    SupabaseManager& m_supabase;
    const TokenEncryption& m_encryption;
    GoogleAccountStore& m_google;
    SlackWorkspaceStore* m_slack;
    UserDefaults& m_defaults;
    Clock& m_clock;
    ProviderSteps m_steps;
    bool m_isSyncing = false;
    QString m_lastSyncError;
    /// Extra pulls already spent per row found without tokens, and whether one is waiting.
    QHash<QUuid, int> m_tokenRetries;
    bool m_tokenRetryPending = false;
    /// The session of the run that set isSyncing.
    SessionScope m_syncScope;
    /// Set as soon as a start begins, so an overlapping start finds it and returns.
    QPointer<RealtimeChannel> m_realtimeChannel;
};

} // namespace ovra
