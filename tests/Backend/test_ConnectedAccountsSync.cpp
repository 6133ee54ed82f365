#include "ConnectedAccountsSync.h"

#include "Await.h"
#include "FakeAccountStores.h"
#include "Json.h"
#include "LocalDataOwner.h"
#include "LogCapture.h"
#include "RealtimeChannel.h"
#include "ServerFixture.h"
#include "SignedInUser.h"
#include "Sqlite.h"
#include "SupabaseClient.h"
#include "TokenEncryption.h"
#include "UserDefaults.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using ovra::ConnectedAccountsSync;
using ovra::GoogleAccount;
using ovra::OAuthTokens;
using ovra::RealtimeChange;
using ovra::SlackWorkspace;
using ovra::test::await;
using ovra::test::SignedInUser;

namespace {

const QString kEmail = QStringLiteral("owner@example.com");
const int kWait = int(ovra::test::kWaitLimit.count());
const QDateTime kNow =
    QDateTime::fromString(QStringLiteral("2026-05-06T07:08:09.000Z"), Qt::ISODateWithMs);

/// One machine of the user: its session, local account stores and cloud copy.
struct Machine
{
    Machine(ovra::test::ServerFixture& server, ovra::Clock& clock,
            SignedInUser::Start start = SignedInUser::Start::SignUp, bool slackStore = true)
        : user(server, kEmail, clock, start),
          sync(*user.manager, encryption, google, slackStore ? &slack : nullptr, defaults, clock,
               {{[this]() -> QCoro::Task<ovra::WipeResult> {
                    steps.append("clear");
                    co_return ovra::WipeResult{};
                }},
                {[this]() -> QCoro::Task<> { co_return steps.append("reload"); }}})
    {}

    QString migrationKey() const
    {
        return QStringLiteral("connectedAccountsCloudMigrationV1_") + user.id();
    }

    QJsonArray rows(const QString& table, const QString& column, const QString& value)
    {
        return await(user.client().from(table).select().eq(column, value).execute());
    }

    SignedInUser user;
    ovra::TokenEncryption encryption{ovra::TokenEncryption::Parameters::defaults()};
    ovra::test::FakeGoogleStore google;
    ovra::test::FakeSlackStore slack;
    ovra::UserDefaults defaults{QStringLiteral(":memory:")};
    QStringList steps;
    ConnectedAccountsSync sync;
};

GoogleAccount googleAccount(const QString& providerUserId)
{
    return {QUuid::createUuid(), providerUserId, providerUserId + QStringLiteral("@gmail.com"),
            QStringLiteral("Jane"), true};
}

OAuthTokens tokens(const QString& access)
{
    return {access, QStringLiteral("1//refresh-") + access, kNow.addSecs(1800),
            QStringLiteral("Bearer")};
}

SlackWorkspace workspace(const QString& teamId, const QString& name)
{
    SlackWorkspace w;
    w.id = QUuid::createUuid();
    w.teamId = teamId;
    w.teamName = name;
    w.userId = QStringLiteral("U1");
    w.userName = QStringLiteral("jane");
    w.addedAt = kNow;
    return w;
}

class ConnectedAccountsSyncTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()); }

    ovra::test::ServerFixture server;
    ovra::ManualClock clock{kNow};
};

TEST_F(ConnectedAccountsSyncTest, PushedAccountsComeBackWithTheirTokensOnAnotherMachine)
{
    Machine first(server, clock);
    const GoogleAccount google = googleAccount(QStringLiteral("g-1"));
    const SlackWorkspace team = workspace(QStringLiteral("T1"), QStringLiteral("Acme"));
    await(first.sync.pushGoogleAccount(google, tokens(QStringLiteral("ya29.first"))));
    await(first.sync.pushSlackWorkspace(team, QStringLiteral("xoxb-bot-token")));

    const QJsonObject row =
        first.rows("connected_accounts", "provider_account_id", "g-1").first().toObject();
    EXPECT_EQ(row.value("status").toString(), QStringLiteral("ok"));
    EXPECT_EQ(row.value("metadata").toObject(),
              (QJsonObject{{"local_account_id", ovra::json::uuidString(google.id)}}));
    const auto storedTokens = [&] {
        return first.rows("account_tokens", "account_id", row.value("id").toString())
            .first()
            .toObject();
    };
    QJsonObject stored = storedTokens();
    EXPECT_EQ(stored.value("token_type").toString(), QStringLiteral("bearer"));
    EXPECT_FALSE(stored.value("access_token_encrypted").toString().contains("ya29"));

    // Pushing again replaces the tokens only.
    GoogleAccount renamed = google;
    renamed.displayName = QStringLiteral("Renamed");
    await(first.sync.pushGoogleAccount(renamed, tokens(QStringLiteral("ya29.second"))));
    EXPECT_EQ(first.rows("connected_accounts", "provider_account_id", "g-1").size(), 1);
    EXPECT_EQ(first.rows("connected_accounts", "provider_account_id", "g-1")
                  .first()
                  .toObject()
                  .value("display_name")
                  .toString(),
              QStringLiteral("Jane"));
    stored = storedTokens();
    EXPECT_EQ(stored.value("token_type").toString(), QStringLiteral("Bearer"));
    EXPECT_EQ(first.encryption.decrypt(stored.value("access_token_encrypted").toString(),
                                       first.user.id()),
              QStringLiteral("ya29.second"));

    Machine second(server, clock, SignedInUser::Start::SignIn);
    await(second.sync.syncFromCloud());
    ASSERT_EQ(second.google.accounts.size(), 1);
    EXPECT_EQ(second.google.accounts.first().providerUserId, QStringLiteral("g-1"));
    EXPECT_EQ(second.google.accounts.first().email, QStringLiteral("g-1@gmail.com"));
    EXPECT_EQ(second.google.loadTokens(second.google.accounts.first().id),
              tokens(QStringLiteral("ya29.second")));
    ASSERT_EQ(second.slack.workspaces.size(), 1);
    const SlackWorkspace restored = second.slack.workspaces.first();
    EXPECT_EQ(restored.id, team.id);
    EXPECT_EQ(restored.teamName, QStringLiteral("Acme"));
    EXPECT_EQ(restored.userName, QStringLiteral("jane"));
    const auto slackTokens = second.slack.tokens(team.id);
    ASSERT_TRUE(slackTokens.has_value());
    EXPECT_EQ(slackTokens->accessToken, QStringLiteral("xoxb-bot-token"));
    EXPECT_EQ(slackTokens->tokenType, ovra::SlackWorkspaceTokens::TokenType::bot);
    // Nothing was left to upload, so the one-time upload is done for this user.
    EXPECT_EQ(second.defaults.boolean(second.migrationKey()), true);
    EXPECT_FALSE(second.sync.isSyncing());

    // A machine without Slack support restores the Google account and leaves the workspace's
    // row alone.
    Machine third(server, clock, SignedInUser::Start::SignIn, false);
    ovra::test::LogCapture logs;
    await(third.sync.syncFromCloud());
    EXPECT_EQ(third.google.accounts.size(), 1);
    EXPECT_TRUE(
        logs.contains("[AccountsSync] No Slack workspaces on this machine, skipping workspace"));
    EXPECT_EQ(third.defaults.boolean(third.migrationKey()), true);
    await(third.sync.clearLocalData());
    EXPECT_TRUE(third.google.accounts.isEmpty());
    EXPECT_EQ(first.rows("connected_accounts", "provider", "slack").size(), 1);
}

// Two pulls started without waiting, as a sign-in and a realtime change can: the second
// returns at once and the account is restored by the first alone.
TEST_F(ConnectedAccountsSyncTest, ASecondPullWhileOneRunsReturnsAtOnce)
{
    Machine first(server, clock);
    await(first.sync.pushGoogleAccount(googleAccount(QStringLiteral("g-5")),
                                       tokens(QStringLiteral("ya29.five"))));
    Machine second(server, clock, SignedInUser::Start::SignIn);
    ovra::test::LogCapture logs;
    auto running = second.sync.syncFromCloud();
    ASSERT_TRUE(second.sync.isSyncing());
    auto duplicate = second.sync.syncFromCloud();
    EXPECT_TRUE(duplicate.isReady()) << "the second pull does not wait for the first";
    EXPECT_EQ(logs.lines().filter("Sync already in progress, skipping duplicate call").size(), 1);
    await(std::move(running));
    await(std::move(duplicate));
    EXPECT_EQ(logs.lines().filter("[AccountsSync] Fetching accounts for user: ").size(), 1);
    ASSERT_EQ(second.google.accounts.size(), 1);
    EXPECT_EQ(second.google.accounts.first().providerUserId, QStringLiteral("g-5"));
    EXPECT_FALSE(second.sync.isSyncing());
}

TEST_F(ConnectedAccountsSyncTest, ThePullSkipsWhatItCannotRestoreAndKeepsLocalAccounts)
{
    Machine machine(server, clock);
    ovra::test::await(machine.google.addOrUpdateAccount("g-local", std::nullopt, std::nullopt,
                                                        tokens(QStringLiteral("local"))));
    auto& client = machine.user.client();
    const auto insertRow = [&](const char* provider, const char* id) {
        return await(client.from("connected_accounts")
                         .insert(QJsonObject{{"user_id", machine.user.id()},
                                             {"provider", provider},
                                             {"provider_account_id", id}})
                         .select()
                         .execute())
            .first()
            .toObject()
            .value("id")
            .toString();
    };
    const auto insertTokens = [&](const QString& rowId, const QString& encrypted,
                                  QJsonObject extra = {}) {
        extra.insert("account_id", rowId);
        extra.insert("access_token_encrypted", encrypted);
        await(client.from("account_tokens").insert(extra).execute());
    };
    insertTokens(insertRow("google", "g-local"),
                 machine.encryption.encrypt("cloud", machine.user.id()));
    insertTokens(insertRow("google", "g-foreign"),
                 machine.encryption.encrypt("t", QStringLiteral("0E3B9C2A-1111-4222-8333-4444")));
    insertTokens(insertRow("google", "g-bare"),
                 machine.encryption.encrypt("bare", machine.user.id()));
    insertRow("Google", "g-capital");

    ovra::test::LogCapture logs;
    await(machine.sync.syncFromCloud());
    EXPECT_TRUE(machine.sync.lastSyncError().isEmpty());
    EXPECT_EQ(machine.google.accounts.size(), 2);
    EXPECT_EQ(machine.google.loadTokens(machine.google.account("g-local")->id)->accessToken,
              QStringLiteral("local"));
    const auto bare = machine.google.account("g-bare");
    ASSERT_TRUE(bare.has_value());
    const OAuthTokens restored = *machine.google.loadTokens(bare->id);
    EXPECT_EQ(restored.expiresAt, kNow.addSecs(3600));
    EXPECT_EQ(restored.tokenType, QStringLiteral("Bearer"));
    EXPECT_FALSE(restored.refreshToken.has_value());
    for (const char* line : {"[AccountsSync] Fetched 4 accounts from cloud",
                             "[AccountsSync] Failed to fetch/decrypt tokens: ",
                             "[AccountsSync] No tokens found for Google account, skipping",
                             "[AccountsSync] Unknown provider: Google",
                             "[AccountsSync] Google account already exists locally: "})
        EXPECT_TRUE(logs.contains(QString::fromLatin1(line))) << line;
}

TEST_F(ConnectedAccountsSyncTest, TheOneTimeUploadIsMarkedDoneOnlyWhenEveryUploadSucceeded)
{
    Machine machine(server, clock);
    for (const char* id : {"g-1", "g-2"}) {
        ovra::test::await(machine.google.addOrUpdateAccount(id, std::nullopt, std::nullopt,
                                                            tokens(QString::fromLatin1(id))));
    }
    const SlackWorkspace team = workspace("T1", "Acme");
    await(machine.slack.saveWorkspace(team));
    await(machine.slack.saveTokens({team.id, "xoxp-user", {}, {}}));
    // The back end refuses the second account once.
    ovra::SqliteDatabase& db = server.server().database();
    db.exec("CREATE TRIGGER refuse_g2 BEFORE INSERT ON connected_accounts "
            "WHEN NEW.provider_account_id = 'g-2' BEGIN SELECT RAISE(ABORT, 'refused'); END");

    await(machine.sync.syncFromCloud());
    EXPECT_FALSE(machine.defaults.contains(machine.migrationKey()));
    const auto cloudIds = [&] {
        QStringList ids;
        for (const QJsonValue& v : machine.rows("connected_accounts", "user_id", machine.user.id()))
            ids.append(v.toObject().value("provider_account_id").toString());
        ids.sort();
        return ids;
    };
    EXPECT_EQ(cloudIds(), (QStringList{"T1", "g-1"}));

    db.exec("DROP TRIGGER refuse_g2");
    await(machine.sync.syncFromCloud());
    EXPECT_EQ(cloudIds(), (QStringList{"T1", "g-1", "g-2"}));
    EXPECT_EQ(machine.defaults.boolean(machine.migrationKey()), true);
}

// An account whose tokens the store gives nothing for (a locked keyring reads as nothing) is not
// in the cloud yet: the one-time upload stays to do, and goes once they can be read.
TEST_F(ConnectedAccountsSyncTest, AnAccountWhoseTokensCouldNotBeReadKeepsTheUploadToDo)
{
    Machine machine(server, clock);
    const GoogleAccount account =
        await(machine.google.addOrUpdateAccount("g-1", std::nullopt, std::nullopt, tokens("g-1")));
    const OAuthTokens stored = machine.google.tokens.take(account.id);

    await(machine.sync.syncFromCloud());
    EXPECT_FALSE(machine.defaults.contains(machine.migrationKey()));
    EXPECT_TRUE(machine.rows("connected_accounts", "user_id", machine.user.id()).isEmpty());

    machine.google.tokens.insert(account.id, stored);
    await(machine.sync.syncFromCloud());
    EXPECT_EQ(machine.rows("connected_accounts", "user_id", machine.user.id()).size(), 1);
    EXPECT_EQ(machine.defaults.boolean(machine.migrationKey()), true);
}

// The accounts here are another user's, whose wipe the secret store refused: the sign-in that
// finds them uploads none of them, whatever it records as the owner.
TEST_F(ConnectedAccountsSyncTest, AccountsOfAnotherOwnerAreNeverUploaded)
{
    Machine machine(server, clock);
    ovra::LocalDataOwner owner(machine.defaults);
    const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    owner.set(other);
    machine.user.manager->setLocalDataOwner(&owner);
    machine.user.manager->setAccountsSync(&machine.sync);
    const SlackWorkspace team = workspace("T-other", "Other's team");
    await(machine.slack.saveWorkspace(team));
    await(machine.slack.saveTokens({team.id, "xoxp-other", {}, {}}));
    machine.slack.refusesDeleteAll = true;

    QSignalSpy handled(machine.user.manager.get(), &ovra::SupabaseManager::authEventHandled);
    await(machine.user.manager->signIn(kEmail, QStringLiteral("correct horse")));
    ASSERT_TRUE(SignedInUser::waitFor(handled, ovra::AuthChangeEvent::SignedIn));
    EXPECT_TRUE(machine.rows("connected_accounts", "user_id", machine.user.id()).isEmpty());
    EXPECT_EQ(owner.userId(), other);
    machine.user.manager->setLocalDataOwner(nullptr);
}

TEST_F(ConnectedAccountsSyncTest, RealtimeChangesArriveOnceAndOnlyTheUsersDeletesRemove)
{
    Machine first(server, clock);
    first.user.manager->setAccountsSync(&first.sync);
    QSignalSpy handled(&first.sync, &ConnectedAccountsSync::realtimeChangeHandled);
    // Two overlapping starts, as a sign-in can cause.
    auto start1 = first.sync.startRealtimeSync();
    auto start2 = first.sync.startRealtimeSync();
    await(std::move(start1));
    await(std::move(start2));
    ASSERT_TRUE(first.sync.isRealtimeActive());

    // The other machine's tokens land after the insert's pull has run (here: their first write
    // is refused, the next push writes them); a later pull of this machine restores the team.
    Machine second(server, clock, SignedInUser::Start::SignIn);
    ovra::SqliteDatabase& db = server.server().database();
    db.exec("CREATE TRIGGER refuse_tokens BEFORE INSERT ON account_tokens "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const SlackWorkspace team = workspace("T7", "Elsewhere");
    EXPECT_TRUE(ovra::test::outcomeOf(second.sync.pushSlackWorkspace(team, "xoxp-t7")).error);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() >= 1; }, kWait));
    EXPECT_FALSE(first.slack.workspace("T7").has_value());
    db.exec("DROP TRIGGER refuse_tokens");
    await(second.sync.pushSlackWorkspace(team, "xoxp-t7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.slack.workspace("T7").has_value(); }, kWait));
    EXPECT_EQ(first.slack.tokens(first.slack.workspace("T7")->id)->accessToken, "xoxp-t7");

    const QString rowId =
        second.rows("connected_accounts", "provider_account_id", "T7").first()[u"id"].toString();
    await(second.user.client().from("connected_accounts").remove().eq("id", rowId).execute());
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() >= 2; }, kWait));
    // Each change exactly once, in order; the extra pulls are no changes.
    EXPECT_EQ(handled.at(0).at(0).value<RealtimeChange::Type>(), RealtimeChange::Type::Insert);
    EXPECT_EQ(handled.at(1).at(0).value<RealtimeChange::Type>(), RealtimeChange::Type::Delete);
    EXPECT_FALSE(first.slack.workspace("T7").has_value());
    EXPECT_FALSE(first.slack.tokens(
        first.slack.workspaces.isEmpty() ? QUuid() : first.slack.workspaces[0].id));

    // A delete naming another user's row leaves the local workspace alone.
    const SlackWorkspace local = workspace("T8", "Local");
    await(first.slack.saveWorkspace(local));
    ovra::RealtimeChannel* channel =
        first.user.client().channel(QStringLiteral("connected_accounts_changes"));
    const auto deliverDelete = [&](const QString& owner, const QString& provider = "slack",
                                   const QString& accountId = "T8") {
        const QJsonObject old{
            {"user_id", owner}, {"provider", provider}, {"provider_account_id", accountId}};
        const qsizetype before = handled.size();
        channel->handleMessage("postgres_changes",
                               {{"data", QJsonObject{{"type", "DELETE"},
                                                     {"schema", "public"},
                                                     {"table", "connected_accounts"},
                                                     {"old_record", old}}}},
                               {});
        EXPECT_TRUE(QTest::qWaitFor([&] { return handled.size() == before + 1; }, kWait));
    };
    deliverDelete(QUuid::createUuid().toString(QUuid::WithoutBraces));
    EXPECT_TRUE(first.slack.workspace("T8").has_value());
    // The cached items go by team id, and only that team's.
    first.defaults.setData(SlackWorkspace::signalCacheKey("T8"), "[]");
    first.defaults.setData(SlackWorkspace::signalCacheKey("T8") + "_timestamp", "0");
    first.defaults.setData(SlackWorkspace::signalCacheKey("T80"), "[]");
    deliverDelete(first.user.id().toLower());
    EXPECT_FALSE(first.slack.workspace("T8").has_value());
    EXPECT_EQ(first.defaults.keys("cachedSignals_slack_"),
              QStringList{SlackWorkspace::signalCacheKey("T80")});
    EXPECT_EQ(handled.size(), 4);
    // A Google row goes the same way: another user's delete keeps it, the user's own removes it.
    ovra::test::await(
        first.google.addOrUpdateAccount("g-9", std::nullopt, std::nullopt, tokens("g9")));
    deliverDelete(QUuid::createUuid().toString(QUuid::WithoutBraces), "google", "g-9");
    EXPECT_TRUE(first.google.account("g-9").has_value());
    deliverDelete(first.user.id().toLower(), "google", "g-9");
    EXPECT_FALSE(first.google.account("g-9").has_value());
    EXPECT_EQ(handled.size(), 6);

    // Sign-out wipes the local accounts and cached items and stops following the rows.
    ovra::test::await(
        first.google.addOrUpdateAccount("g-1", std::nullopt, std::nullopt, tokens("t")));
    first.defaults.setData("cachedSignals_imap_1", "[]");
    first.defaults.setData("cachedSignals_imap_1_timestamp", "0");
    first.defaults.setString("theme", "dark");
    first.user.signOut();
    EXPECT_TRUE(first.google.accounts.isEmpty());
    EXPECT_TRUE(first.defaults.keys("cachedSignals_").isEmpty());
    EXPECT_TRUE(first.defaults.contains("theme"));
    EXPECT_FALSE(first.sync.isRealtimeActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.steps.contains("clear"); }, kWait));
}

} // namespace
