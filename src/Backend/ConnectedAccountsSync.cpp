#include "ConnectedAccountsSync.h"

#include "Async.h"
#include "Clock.h"
#include "CloudAccountTokens.h"
#include "CloudConnectedAccountInsert.h"
#include "ErrorText.h"
#include "GoogleAccountStore.h"
#include "Json.h"
#include "LocalDataOwner.h"
#include "Log.h"
#include "RealtimeChannel.h"
#include "SlackWorkspaceStore.h"
#include "SupabaseClient.h"
#include "SupabaseManager.h"
#include "SyncError.h"
#include "TokenEncryption.h"
#include "UserDefaults.h"

#include <algorithm>

#include <functional>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AccountsSync");
const QString kAccounts = QStringLiteral("connected_accounts");
const QString kTokens = QStringLiteral("account_tokens");
const QString kColumns = QStringLiteral("id, user_id, provider, provider_account_id, "
                                        "account_email,\ndisplay_name, is_enabled, status, "
                                        "last_sync_at, connected_at, metadata");
const QString kGoogle = QStringLiteral("google");
const QString kSlack = QStringLiteral("slack");
const QString kMigrationKey = QStringLiteral("connectedAccountsCloudMigrationV1_");
/// Another machine writes a new row's tokens right after the row, so a pull woken by the row's
/// insert can find them missing; it pulls again after 1, 2 and 4 s.
constexpr int kTokenRetries = 3;
constexpr std::chrono::milliseconds kTokenRetryDelay{1000};

void say(const QString& text)
{
    log::info(kComponent, text);
}

/// An e-mail address or, without one, the given id, masked for the log.
QString label(const std::optional<QString>& email, const QString& fallback)
{
    return email ? redact::email(*email) : fallback;
}

} // namespace

ConnectedAccountsSync::ConnectedAccountsSync(SupabaseManager& supabase,
                                             const TokenEncryption& encryption,
                                             GoogleAccountStore& google, SlackWorkspaceStore* slack,
                                             UserDefaults& defaults, Clock& clock,
                                             ProviderSteps steps, QObject* parent)
    : QObject(parent), m_supabase(supabase), m_encryption(encryption), m_google(google),
      m_slack(slack), m_defaults(defaults), m_clock(clock), m_steps(std::move(steps))
{}

bool ConnectedAccountsSync::isRealtimeActive() const
{
    return m_realtimeChannel != nullptr;
}

QCoro::Task<std::optional<CloudConnectedAccount>>
ConnectedAccountsSync::findCloudAccount(QString provider, QString providerAccountId, QString userId)
{
    const QJsonArray rows = co_await m_supabase.client()
                                .from(kAccounts)
                                .select(kColumns)
                                .eq(QStringLiteral("user_id"), userId)
                                .eq(QStringLiteral("provider"), provider)
                                .eq(QStringLiteral("provider_account_id"), providerAccountId)
                                .execute();
    const auto accounts =
        json::decodeArray<CloudConnectedAccount>(rows, CloudConnectedAccount::fromJson);
    if (accounts.isEmpty())
        co_return std::nullopt;
    co_return accounts.first();
}

QCoro::Task<> ConnectedAccountsSync::pushGoogleAccount(GoogleAccount account, OAuthTokens tokens)
{
    say(QStringLiteral("pushGoogleAccount called for: ") +
        label(account.email, account.providerUserId));
    const SessionScope scope = m_supabase.session().current();
    if (!scope.isActive()) {
        say(QStringLiteral("Not authenticated, skipping push"));
        co_return;
    }
    say(QStringLiteral("Pushing Google account to cloud for user: ") + scope.userId());
    const auto row = co_await findCloudAccount(kGoogle, account.providerUserId, scope.userId());
    if (!scope.isActive())
        co_return;
    if (!row) {
        co_await createCloudAccount(account, tokens, scope);
        say(QStringLiteral("Created new Google account in cloud"));
    } else {
        co_await updateCloudTokens(row->id, tokens, scope);
        say(QStringLiteral("Updated existing Google account in cloud"));
    }
}

QCoro::Task<> ConnectedAccountsSync::removeGoogleAccount(QString providerUserId)
{
    const bool removed = co_await removeCloudAccount(kGoogle, std::move(providerUserId));
    if (removed)
        say(QStringLiteral("Removed Google account from cloud"));
}

QCoro::Task<> ConnectedAccountsSync::removeSlackWorkspace(QString teamId)
{
    const bool removed = co_await removeCloudAccount(kSlack, std::move(teamId));
    if (removed)
        say(QStringLiteral("Removed Slack workspace from cloud"));
}

QCoro::Task<bool> ConnectedAccountsSync::removeCloudAccount(QString provider,
                                                            QString providerAccountId)
{
    const SessionScope scope = m_supabase.session().current();
    if (!scope.isActive())
        co_return false;
    co_await m_supabase.client()
        .from(kAccounts)
        .remove()
        .eq(QStringLiteral("user_id"), scope.userId())
        .eq(QStringLiteral("provider"), provider)
        .eq(QStringLiteral("provider_account_id"), providerAccountId)
        .execute();
    co_return true;
}

QCoro::Task<QUuid> ConnectedAccountsSync::insertAccountRow(QJsonObject row)
{
    const QJsonArray rows =
        co_await m_supabase.client().from(kAccounts).insert(row).select(kColumns).execute();
    const auto inserted =
        json::decodeArray<CloudConnectedAccount>(rows, CloudConnectedAccount::fromJson);
    if (inserted.isEmpty())
        throw SyncError(SyncError::Kind::insertFailed);
    co_return inserted.first().id;
}

QCoro::Task<> ConnectedAccountsSync::createCloudAccount(GoogleAccount account, OAuthTokens tokens,
                                                        SessionScope scope)
{
    say(QStringLiteral("createCloudAccount called for: ") +
        label(account.email, QStringLiteral("unknown")));
    say(QStringLiteral("Inserting account into connected_accounts table..."));
    QUuid rowId;
    try {
        rowId = co_await insertAccountRow(
            CloudConnectedAccountInsert::fromGoogle(account, QUuid(scope.userId())).toJson());
    } catch (const SyncError&) {
        say(QStringLiteral("ERROR: Insert returned empty array"));
        throw;
    } catch (const std::exception& e) {
        say(QStringLiteral("ERROR inserting account: ") + loggableError(e));
        throw;
    }
    say(QStringLiteral("SUCCESS: Account inserted with cloud ID: ") + json::uuidString(rowId));
    scope.ensureActive();
    say(QStringLiteral("Inserting tokens for account..."));
    try {
        const QString& user = scope.userId();
        CloudAccountTokensInsert insert{rowId, m_encryption.encrypt(tokens.accessToken, user)};
        if (tokens.refreshToken)
            insert.refreshTokenEncrypted = m_encryption.encrypt(*tokens.refreshToken, user);
        insert.tokenType = QStringLiteral("bearer");
        insert.expiresAt = tokens.expiresAt;
        co_await m_supabase.client().from(kTokens).insert(insert.toJson()).execute();
    } catch (const std::exception& e) {
        say(QStringLiteral("ERROR inserting tokens: ") + loggableError(e));
        throw;
    }
    say(QStringLiteral("SUCCESS: Tokens inserted for account"));
}

QCoro::Task<> ConnectedAccountsSync::updateCloudTokens(QUuid accountId, OAuthTokens tokens,
                                                       SessionScope scope)
{
    const QString& user = scope.userId();
    CloudAccountTokensInsert insert{accountId, m_encryption.encrypt(tokens.accessToken, user)};
    if (tokens.refreshToken)
        insert.refreshTokenEncrypted = m_encryption.encrypt(*tokens.refreshToken, user);
    insert.tokenType = tokens.tokenType;
    insert.expiresAt = tokens.expiresAt;
    co_await m_supabase.client()
        .from(kTokens)
        .upsert(insert.toJson(), QStringLiteral("account_id"))
        .execute();
}

QCoro::Task<> ConnectedAccountsSync::pushSlackWorkspace(SlackWorkspace workspace,
                                                        QString accessToken)
{
    const SessionScope scope = m_supabase.session().current();
    if (!scope.isActive()) {
        say(QStringLiteral("Not authenticated, skipping push"));
        co_return;
    }
    const auto row = co_await findCloudAccount(kSlack, workspace.teamId, scope.userId());
    if (!scope.isActive())
        co_return;
    if (!row) {
        co_await createCloudAccount(workspace, accessToken, scope);
        say(QStringLiteral("Created new Slack workspace in cloud"));
    } else {
        co_await updateCloudTokens(row->id, accessToken, scope);
        say(QStringLiteral("Updated existing Slack workspace in cloud"));
    }
}

QCoro::Task<> ConnectedAccountsSync::createCloudAccount(SlackWorkspace workspace,
                                                        QString accessToken, SessionScope scope)
{
    const QUuid rowId = co_await insertAccountRow(
        CloudConnectedAccountInsert::fromSlack(workspace, QUuid(scope.userId())).toJson());
    scope.ensureActive();
    co_await updateCloudTokens(rowId, accessToken, scope);
}

QCoro::Task<> ConnectedAccountsSync::updateCloudTokens(QUuid accountId, QString accessToken,
                                                       SessionScope scope)
{
    CloudAccountTokensInsert insert{accountId, m_encryption.encrypt(accessToken, scope.userId())};
    insert.tokenType = QStringLiteral("bearer");
    co_await m_supabase.client()
        .from(kTokens)
        .upsert(insert.toJson(), QStringLiteral("account_id"))
        .execute();
}

QCoro::Task<> ConnectedAccountsSync::syncFromCloud()
{
    say(QStringLiteral("syncFromCloud called"));
    const SessionScope scope = m_supabase.session().current();
    say(QStringLiteral("isAuthenticated: ") +
        (scope.isActive() ? QStringLiteral("true") : QStringLiteral("false")));
    if (!scope.isActive()) {
        say(QStringLiteral("Not authenticated, skipping sync"));
        co_return;
    }
    // A run of an ended session is no reason to skip: its results are dropped anyway.
    if (m_isSyncing && m_syncScope.isActive()) {
        say(QStringLiteral("Sync already in progress, skipping duplicate call"));
        co_return;
    }
    QPointer<ConnectedAccountsSync> self(this);
    const auto over = [&] { return !self || !scope.isActive(); };
    m_syncScope = scope;
    setSyncing(true);
    setLastSyncError({});
    say(QStringLiteral("Fetching accounts for user: ") + scope.userId());
    QList<CloudConnectedAccount> rows;
    try {
        const QJsonArray answer = co_await m_supabase.client()
                                      .from(kAccounts)
                                      .select(kColumns)
                                      .eq(QStringLiteral("user_id"), scope.userId())
                                      .execute();
        rows = json::decodeArray<CloudConnectedAccount>(answer, CloudConnectedAccount::fromJson);
    } catch (const std::exception& e) {
        if (over())
            co_return;
        say(QStringLiteral("Sync failed: ") + loggableError(e));
        setLastSyncError(errorDescription(e));
        setSyncing(false);
        co_return;
    }
    if (over())
        co_return;
    say(QStringLiteral("Fetched %1 accounts from cloud").arg(rows.size()));
    for (const CloudConnectedAccount& row : rows)
        say(QStringLiteral("- ") + row.provider + QStringLiteral(": ") +
            label(row.accountEmail, row.providerAccountId));
    QList<QUuid> awaitingTokens;
    for (const CloudConnectedAccount& row : rows) {
        bool tokensMissing = false;
        if (row.provider == kGoogle)
            tokensMissing = co_await createLocalGoogleAccount(row, scope);
        else if (row.provider == kSlack)
            tokensMissing = co_await createLocalSlackWorkspace(row, scope);
        else
            say(QStringLiteral("Unknown provider: ") + row.provider);
        if (over())
            co_return;
        if (tokensMissing)
            awaitingTokens.append(row.id);
    }
    co_await migrateLocalAccountsIfNeeded(scope);
    if (over())
        co_return;
    setSyncing(false);
    pullAgainForTokens(awaitingTokens, scope);
}

void ConnectedAccountsSync::pullAgainForTokens(const QList<QUuid>& rowIds,
                                               const SessionScope& scope)
{
    int fewestTries = kTokenRetries;
    for (const QUuid& id : rowIds) {
        int& tries = m_tokenRetries[id];
        fewestTries = std::min(fewestTries, tries);
        if (tries < kTokenRetries)
            ++tries;
    }
    if (fewestTries >= kTokenRetries || m_tokenRetryPending)
        return;
    m_tokenRetryPending = true;
    const auto delay = kTokenRetryDelay * (1 << fewestTries);
    say(QStringLiteral("Tokens not in the cloud yet, pulling again in %1 s")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(delay).count()));
    async::spawn(this, pullAfter(delay, scope.token()),
                 QStringLiteral("connected accounts tokens retry"));
}

QCoro::Task<> ConnectedAccountsSync::pullAfter(std::chrono::milliseconds delay, CancelToken token)
{
    QPointer<ConnectedAccountsSync> self(this);
    const bool elapsed = co_await async::sleep(delay, std::move(token));
    if (!elapsed || !self)
        co_return;
    m_tokenRetryPending = false;
    co_await syncFromCloud();
}

QCoro::Task<bool> ConnectedAccountsSync::createLocalGoogleAccount(CloudConnectedAccount row,
                                                                  SessionScope scope)
{
    const QString name = label(row.accountEmail, row.providerAccountId);
    if (m_google.account(row.providerAccountId)) {
        say(QStringLiteral("Google account already exists locally: ") + name);
        co_return false;
    }
    QPointer<ConnectedAccountsSync> self(this);
    const TokensLookup lookup =
        co_await tokensToRestore(row.id, QStringLiteral("Google account"), scope);
    const auto& tokens = lookup.tokens;
    if (!tokens)
        co_return lookup.missing;
    OAuthTokens set;
    set.accessToken = tokens->accessToken;
    set.refreshToken = tokens->refreshToken;
    set.expiresAt = tokens->expiresAt.value_or(m_clock.now().addSecs(3600));
    set.tokenType = tokens->tokenType.value_or(QStringLiteral("Bearer"));
    // The store keeps nothing of a write that a sign-out's wipe overtook.
    co_await m_google.addOrUpdateAccount(row.providerAccountId, row.accountEmail, row.displayName,
                                         set);
    if (!self || !scope.isActive())
        co_return false;
    say(QStringLiteral("Created local Google account from cloud: ") + name);
    co_return false;
}

QCoro::Task<bool> ConnectedAccountsSync::createLocalSlackWorkspace(CloudConnectedAccount row,
                                                                   SessionScope scope)
{
    if (!m_slack) {
        say(QStringLiteral("No Slack workspaces on this machine, skipping workspace"));
        co_return false;
    }
    if (m_slack->workspace(row.providerAccountId)) {
        say(QStringLiteral("Slack workspace already exists locally: ") +
            redact::text(row.displayName.value_or(row.providerAccountId)));
        co_return false;
    }
    QPointer<ConnectedAccountsSync> self(this);
    const TokensLookup lookup =
        co_await tokensToRestore(row.id, QStringLiteral("Slack workspace"), scope);
    const auto& tokens = lookup.tokens;
    if (!tokens)
        co_return lookup.missing;
    auto workspace = row.toSlackWorkspace();
    if (!workspace) {
        say(QStringLiteral("Failed to convert cloud account to workspace"));
        co_return false;
    }
    workspace->status = SlackWorkspace::WorkspaceStatus::ok;
    // A workspace without its token would only ever fail: both are stored or neither. A
    // sign-out between the writes ends the restore there; its wipe takes what was written.
    SlackWorkspaceStore& store = *m_slack;
    bool stored = co_await store.saveWorkspace(*workspace);
    if (!self || !scope.isActive())
        co_return false;
    if (stored) {
        const SlackWorkspaceTokens token{workspace->id, tokens->accessToken,
                                         SlackWorkspaceTokens::typeOf(tokens->accessToken),
                                         std::nullopt};
        stored = co_await store.saveTokens(token);
        if (!self || !scope.isActive())
            co_return false;
    }
    if (!stored) {
        co_await store.deleteWorkspace(workspace->id);
        say(QStringLiteral("Failed to store Slack workspace from cloud"));
        co_return false;
    }
    say(QStringLiteral("Created local Slack workspace from cloud: ") +
        redact::text(workspace->teamName));
    co_return false;
}

QCoro::Task<ConnectedAccountsSync::TokensLookup>
ConnectedAccountsSync::tokensToRestore(QUuid accountId, QString kind, SessionScope scope)
{
    QPointer<ConnectedAccountsSync> self(this);
    const TokensLookup lookup = co_await fetchAndDecryptTokens(accountId, scope.userId());
    if (!self || !scope.isActive())
        co_return TokensLookup{};
    if (!lookup.tokens)
        say(QStringLiteral("No tokens found for ") + kind + QStringLiteral(", skipping"));
    co_return lookup;
}

QCoro::Task<ConnectedAccountsSync::TokensLookup>
ConnectedAccountsSync::fetchAndDecryptTokens(QUuid accountId, QString user)
{
    try {
        const QJsonArray answer = co_await m_supabase.client()
                                      .from(kTokens)
                                      .select(QStringLiteral("*"))
                                      .eq(QStringLiteral("account_id"), json::uuidString(accountId))
                                      .execute();
        const auto rows =
            json::decodeArray<CloudAccountTokens>(answer, CloudAccountTokens::fromJson);
        if (rows.isEmpty())
            co_return TokensLookup{std::nullopt, true};
        const CloudAccountTokens& row = rows.first();
        DecryptedTokens tokens{m_encryption.decrypt(row.accessTokenEncrypted, user), std::nullopt,
                               row.tokenType, row.expiresAt, row.scope};
        if (row.refreshTokenEncrypted)
            tokens.refreshToken = m_encryption.decrypt(*row.refreshTokenEncrypted, user);
        co_return TokensLookup{std::move(tokens), false};
    } catch (const std::exception& e) {
        say(QStringLiteral("Failed to fetch/decrypt tokens: ") + loggableError(e));
        co_return TokensLookup{};
    }
}

QCoro::Task<> ConnectedAccountsSync::migrateLocalAccountsIfNeeded(SessionScope scope)
{
    const QString& userText = scope.userId();
    const QString key = kMigrationKey + userText;
    if (m_defaults.boolean(key).value_or(false))
        co_return;
    // Accounts another user left here are theirs (the record names that user until their wipe
    // has removed everything): they are wiped, never uploaded.
    if (LocalDataOwner(m_defaults).belongsToAnother(userText)) {
        say(QStringLiteral("Local accounts belong to another user; nothing migrated"));
        co_return;
    }
    say(QStringLiteral("Checking for local accounts to migrate..."));
    QPointer<ConnectedAccountsSync> self(this);
    // The mark is set only when every account that needed uploading got there, so a failed
    // upload is tried again at the next pull.
    bool complete = true;
    // Uploads one account unless the cloud already holds its row. Tokens the store gives nothing
    // for (a locked keyring reads as nothing) leave the upload to do.
    const auto uploadIfMissing = [&](QString provider, QString id,
                                     std::function<QCoro::Task<>()> push) -> QCoro::Task<> {
        bool inCloud = false;
        try {
            inCloud = (co_await findCloudAccount(provider, id, userText)).has_value();
        } catch (const std::exception&) {
        }
        if (!self || !scope.isActive() || inCloud)
            co_return;
        try {
            co_await push();
        } catch (const std::exception&) {
            complete = false;
        }
    };
    for (const GoogleAccount& account : m_google.googleAccounts()) {
        co_await uploadIfMissing(kGoogle, account.providerUserId, [&]() -> QCoro::Task<> {
            const auto tokens = m_google.loadTokens(account.id);
            if (!tokens)
                complete = false;
            else
                co_await pushGoogleAccount(account, *tokens);
        });
        if (!self || !scope.isActive())
            co_return;
    }
    const QList<SlackWorkspace> workspaces =
        m_slack ? m_slack->loadWorkspaces() : QList<SlackWorkspace>();
    for (const SlackWorkspace& workspace : workspaces) {
        co_await uploadIfMissing(kSlack, workspace.teamId, [&]() -> QCoro::Task<> {
            const auto tokens = m_slack->tokens(workspace.id);
            if (!tokens)
                complete = false;
            else
                co_await pushSlackWorkspace(workspace, tokens->accessToken);
        });
        if (!self || !scope.isActive())
            co_return;
    }
    if (!complete) {
        say(QStringLiteral("Migration incomplete for user ") + userText +
            QStringLiteral(", will retry at the next sync"));
        co_return;
    }
    m_defaults.setBool(key, true);
    say(QStringLiteral("Migration complete for user ") + userText);
}

QCoro::Task<> ConnectedAccountsSync::startRealtimeSync()
{
    const SessionScope scope = m_supabase.session().current();
    if (m_realtimeChannel || !scope.isActive())
        co_return;
    say(QStringLiteral("Starting realtime sync..."));
    RealtimeChannel* channel =
        m_supabase.client().channel(QStringLiteral("connected_accounts_changes"));
    // Claimed before the first suspension: an overlapping start returns above instead of
    // registering a second binding on the same channel.
    m_realtimeChannel = channel;
    auto changes =
        channel->onPostgresChanges(QStringLiteral("*"), QStringLiteral("public"), kAccounts,
                                   QStringLiteral("user_id=eq.") + scope.userId());
    async::spawn(this, listen(changes, scope), QStringLiteral("connected accounts realtime"));
    QPointer<ConnectedAccountsSync> self(this);
    try {
        co_await channel->subscribe();
    } catch (const std::exception& e) {
        // The channel rejoins by itself once the socket is back.
        if (self)
            say(QStringLiteral("Realtime subscription failed: ") + loggableError(e));
    }
    if (self && m_realtimeChannel == channel)
        say(QStringLiteral("Realtime sync started"));
}

QCoro::Task<> ConnectedAccountsSync::listen(std::shared_ptr<AsyncQueue<RealtimeChange>> changes,
                                            SessionScope scope)
{
    QPointer<ConnectedAccountsSync> self(this);
    // The channel follows one user's rows: a change arriving after that session ended is
    // nobody's to apply.
    while (const auto change = co_await changes->next(this)) {
        if (!self || !scope.isActive())
            co_return;
        co_await handleRealtimeChange(*change, scope);
        if (!self)
            co_return;
        Q_EMIT realtimeChangeHandled(change->type);
    }
}

QCoro::Task<> ConnectedAccountsSync::handleRealtimeChange(RealtimeChange change, SessionScope scope)
{
    switch (change.type) {
    case RealtimeChange::Type::Insert:
        say(QStringLiteral("Realtime INSERT"));
        co_await syncFromCloud();
        break;
    case RealtimeChange::Type::Update:
        say(QStringLiteral("Realtime UPDATE"));
        co_await syncFromCloud();
        break;
    case RealtimeChange::Type::Delete: {
        say(QStringLiteral("Realtime DELETE"));
        const QJsonObject old = change.oldRecord;
        const QJsonValue provider = old.value(QStringLiteral("provider"));
        const QJsonValue accountId = old.value(QStringLiteral("provider_account_id"));
        // Only a row of the signed-in user may remove a local account.
        const auto owner = json::parseUuid(old.value(QStringLiteral("user_id")).toString());
        if (!scope.isActive() || !owner || *owner != QUuid(scope.userId()) ||
            !provider.isString() || !accountId.isString())
            break;
        co_await handleRemoteDelete(provider.toString(), accountId.toString());
        break;
    }
    }
}

QCoro::Task<> ConnectedAccountsSync::handleRemoteDelete(QString provider, QString providerAccountId)
{
    if (provider == kGoogle) {
        if (const auto account = m_google.account(providerAccountId)) {
            m_defaults.removeWithPrefix(QStringLiteral("cachedSignals_calendar_") +
                                        json::uuidString(account->id));
            QPointer<ConnectedAccountsSync> self(this);
            co_await m_google.removeAccount(account->id);
            if (self)
                say(QStringLiteral("Removed Google account due to remote delete"));
        }
    } else if (provider == kSlack && m_slack) {
        if (const auto workspace = m_slack->workspace(providerAccountId)) {
            QPointer<ConnectedAccountsSync> self(this);
            co_await m_slack->deleteWorkspace(workspace->id);
            if (!self)
                co_return;
            // Exactly this team's entries: another team's id may begin with this one.
            const QString key = SlackWorkspace::signalCacheKey(workspace->teamId);
            m_defaults.remove(key);
            m_defaults.remove(key + QStringLiteral("_timestamp"));
            say(QStringLiteral("Removed Slack workspace due to remote delete"));
        }
    }
}

QCoro::Task<> ConnectedAccountsSync::stopRealtimeSync()
{
    QPointer<RealtimeChannel> channel = m_realtimeChannel;
    m_realtimeChannel = nullptr;
    if (!channel)
        co_return;
    QPointer<ConnectedAccountsSync> self(this);
    co_await channel->unsubscribe();
    if (self)
        say(QStringLiteral("Realtime sync stopped"));
}

QCoro::Task<WipeResult> ConnectedAccountsSync::clearLocalData()
{
    say(QStringLiteral("SECURITY: Clearing all local account data on sign out"));
    // Work of the ended session may still be waiting; it drops its results, but its retry
    // marks and busy flag must not carry over to the next user.
    m_tokenRetries.clear();
    m_tokenRetryPending = false;
    setSyncing(false);
    // Each step is awaited: a token store that keeps a step waiting suspends the wipe, and
    // nothing else runs inside it. Work of the ended session that resumes meanwhile finds its
    // scope ended and writes nothing. A step that fails does not stop the others: as much as
    // can go goes now, and the rest at the next wipe.
    QPointer<ConnectedAccountsSync> self(this);
    const WipeResult interrupted = WipeResult::files(false, QStringLiteral("account data"));
    WipeResult left = WipeResult::keyring(co_await m_google.removeAllLocalAccounts(),
                                          QStringLiteral("Google sign-ins"));
    if (!self)
        co_return interrupted;
    if (m_slack) {
        left +=
            WipeResult::keyring(co_await m_slack->deleteAll(), QStringLiteral("Slack sign-ins"));
        if (!self)
            co_return interrupted;
    }
    // The cached focus items hold subjects, senders and previews of every account.
    m_defaults.removeWithPrefix(QStringLiteral("cachedSignals_"));
    const auto steps = m_steps.clearAfterSignOut;
    for (const auto& step : steps) {
        left += co_await step();
        if (!self)
            co_return interrupted;
    }
    say(left.cleared() ? QStringLiteral("All local account data cleared")
                       : QStringLiteral("Local account data not cleared completely"));
    co_return left;
}

QCoro::Task<> ConnectedAccountsSync::reloadAfterSignIn()
{
    say(QStringLiteral("Reloading all accounts from cloud after sign in"));
    QPointer<ConnectedAccountsSync> self(this);
    const SessionScope scope = m_supabase.session().current();
    const auto steps = m_steps.reloadAfterSignIn;
    for (const auto& step : steps) {
        if (!scope.isActive())
            co_return;
        co_await step();
        if (!self)
            co_return;
    }
    say(QStringLiteral("All accounts reloaded from cloud"));
}

void ConnectedAccountsSync::setSyncing(bool syncing)
{
    if (m_isSyncing == syncing)
        return;
    m_isSyncing = syncing;
    Q_EMIT isSyncingChanged();
}

void ConnectedAccountsSync::setLastSyncError(const QString& error)
{
    if (m_lastSyncError == error)
        return;
    m_lastSyncError = error;
    Q_EMIT lastSyncErrorChanged();
}

} // namespace ovra
