// SlackSource over a fake Slack Web API: the signals it makes, its cache by team id, a refused
// token, which marks the workspace for re-authorisation and keeps it from being sent again, even
// by the app's objects built anew at the next start (but an old token refused after a reconnect
// leaves the new one at work), failures that keep the cache, and a sync outlived by its session.
#include "APIError.h"
#include "Await.h"
#include "Clock.h"
#include "ConnectedAccountsSync.h"
#include "FakeAccountStores.h"
#include "HoldingRelay.h"
#include "HttpClient.h"
#include "NotificationCenter.h"
#include "ServerFixture.h"
#include "SignalSourceError.h"
#include "SignedInUser.h"
#include "SlackAuthManager.h"
#include "SlackEngineSources.h"
#include "SlackFixtures.h"
#include "SlackSource.h"
#include "TokenEncryption.h"
#include "UserDefaults.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

/// The app's Slack objects for one start of a signed-in user.
struct SlackApp
{
    SlackApp(SupabaseManager& supabase, Keychain& keychain, UserDefaults& defaults, const QUrl& api)
        : store(keychain),
          sync(supabase, encryption, google, &store, defaults, Clock::system(), {}),
          auth(store, sync, supabase, http, defaults, center, Clock::system(), {}, api),
          sources(store, auth, http, api, defaults, Clock::system())
    {}

    std::shared_ptr<SlackSource> source(const SlackWorkspace& workspace)
    {
        SourceAccount account;
        account.id = json::uuidString(workspace.id);
        return std::static_pointer_cast<SlackSource>(sources.makeSource(account));
    }

    QNetworkAccessManager network;
    HttpClient http{&network};
    TokenEncryption encryption{TokenEncryption::Parameters::defaults()};
    FakeGoogleStore google;
    SlackKeychainManager store;
    ConnectedAccountsSync sync;
    NotificationCenter center;
    SlackAuthManager auth;
    SlackEngineSources sources;
};

class SlackSourceTest : public ::testing::Test, public SlackStoreFixture
{
protected:
    SlackSourceTest()
    {
        slack.conversations["im,mpim"] = {QJsonObject{{"id", "D1"}, {"is_im", true}}};
        slack.histories["D1"] = {slackMessage("UANN", "ping <@U0ME>", "1700000300.000100")};
        slack.users = {{"UANN", "Ann"}};
    }

    SlackMentionItem item(SlackMentionType type, std::optional<QString> channel,
                          const QString& text = QStringLiteral("hi"))
    {
        return {"T1",
                "Acme",
                "C1",
                std::move(channel),
                "1.5",
                std::nullopt,
                std::nullopt,
                "UANN",
                "Ann",
                text,
                QDateTime::currentDateTimeUtc(),
                type};
    }

    FakeSlack slack;
    UserDefaults defaults{QStringLiteral(":memory:")};
    ServerFixture server;
    SignedInUser user{server, QStringLiteral("ada@example.com")};
    std::unique_ptr<SlackApp> app = makeApp();

    std::unique_ptr<SlackApp> makeApp(const QUrl& api = {})
    {
        return std::make_unique<SlackApp>(*user.manager, keychain, defaults,
                                          api.isEmpty() ? slack.baseUrl() : api);
    }
    /// The app over a relay in front of Slack, which can hold an answer.
    HoldingRelay& relayed()
    {
        relay = std::make_unique<HoldingRelay>(quint16(slack.baseUrl().port()));
        app = makeApp(QUrl(relay->url().toString() + "/api"));
        return *relay;
    }
    /// Makes the cache due: the next fetch asks Slack.
    void cacheDue() { defaults.remove(SlackWorkspace::signalCacheKey("T1") + "_timestamp"); }

    std::unique_ptr<HoldingRelay> relay;
};

} // namespace

TEST_F(SlackSourceTest, MentionsBecomeSignalsByType)
{
    auto source = app->source(acme);
    ASSERT_TRUE(source);
    struct Case
    {
        SlackMentionType type;
        std::optional<QString> channel;
        QString title;
        bool direct, dm, respond;
    };
    const Case cases[] = {
        {SlackMentionType::directMention, "general", "Ann mentioned you in #general", true, false,
         true},
        {SlackMentionType::directMention, std::nullopt, "Ann mentioned you", true, false, true},
        {SlackMentionType::dmMessage, "Ann", "DM from Ann", false, true, true},
        {SlackMentionType::groupDM, "mpdm", "Group DM: Ann", false, true, false},
        {SlackMentionType::channelMention, "", "@channel in #", false, false, false},
        {SlackMentionType::channelMention, std::nullopt, "@channel mention", false, false, false},
    };
    for (const Case& c : cases) {
        const Signal s = source->makeSignal(item(c.type, c.channel));
        EXPECT_EQ(s.title, c.title);
        EXPECT_EQ(s.isDirectMention, c.direct) << c.title.toStdString();
        EXPECT_EQ(s.isDM, c.dm) << c.title.toStdString();
        EXPECT_EQ(s.requiresResponse, c.respond) << c.title.toStdString();
    }
    const Signal s = source->makeSignal(item(SlackMentionType::dmMessage, "Ann"));
    EXPECT_EQ(s.key.stableString(), "slack:T1:C1:1.5");
    EXPECT_EQ(s.accountId, json::uuidString(acme.id));
    EXPECT_EQ(s.accountEmail, "Acme");
    EXPECT_EQ(s.sourceThreadId, "C1");

    const auto snippet = [&](const QString& text) {
        return *source->makeSignal(item(SlackMentionType::dmMessage, "Ann", text)).snippet;
    };
    EXPECT_EQ(snippet("<@U12AB> and <@u1> <!here>"), "@user and <@u1> <!here>");
    EXPECT_EQ(snippet(QString(150, 'a')), QString(150, 'a'));
    EXPECT_EQ(snippet(QString(151, 'a')), QString(147, 'a') + "...");
}

// A success after an error marks the workspace good and synced; with the store answering later,
// two writes of the record would let the second put back the status the first had changed.
TEST_F(SlackSourceTest, ASuccessAfterAnErrorLeavesTheWorkspaceGoodAndSynced)
{
    SlackWorkspace failing = acme;
    failing.status = SlackWorkspace::WorkspaceStatus::error;
    ASSERT_TRUE(await(store.saveWorkspace(failing)));
    keychain.answersLater = true;
    auto source = app->source(failing);
    await(source->fetchSignals());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto w = app->store.workspace(acme.id);
            return w && w->lastSyncAt && w->status == SlackWorkspace::WorkspaceStatus::ok;
        },
        3000));
    keychain.answersLater = false;
}

TEST_F(SlackSourceTest, FetchesIntoTheTeamsCache)
{
    auto source = app->source(acme);
    const QList<Signal> signals = await(source->fetchSignals());
    ASSERT_EQ(signals.size(), 1);
    EXPECT_EQ(signals[0].title, "DM from Ann");
    EXPECT_EQ(signals[0].snippet, "ping @user");
    EXPECT_TRUE(defaults.data(SlackWorkspace::signalCacheKey("T1")).has_value());
    EXPECT_TRUE(app->store.workspace(acme.id)->lastSyncAt.has_value());

    // A reconnect under a new id finds the team's cache.
    SlackWorkspace again = acme;
    again.id = QUuid::createUuid();
    test::await(app->store.saveWorkspace(again));
    test::await(
        app->store.saveTokens({again.id, kToken, SlackWorkspaceTokens::TokenType::user, {}}));
    auto other = app->source(again);
    EXPECT_EQ(other->cachedSignals().size(), 1);
}

TEST_F(SlackSourceTest, ARefusedTokenIsNotSentAgainEvenAfterARestart)
{
    auto source = app->source(acme);
    await(source->fetchSignals());
    slack.listFailures["im,mpim"] = slackError("token_revoked");
    // The cache is due, so the source asks Slack, which refuses.
    defaults.remove(SlackWorkspace::signalCacheKey("T1") + "_timestamp");
    source = app->source(acme);
    const QList<Signal> stale = await(source->fetchSignals());
    EXPECT_EQ(stale.size(), 1);
    EXPECT_EQ(source->syncStatus(), SyncStatus::needsReauth());
    EXPECT_EQ(app->store.workspace(acme.id)->status, SlackWorkspace::WorkspaceStatus::needsReauth);

    // The next start: every object built anew over the same keychain and defaults.
    app = makeApp();
    EXPECT_EQ(app->store.workspace(acme.id)->status, SlackWorkspace::WorkspaceStatus::needsReauth);
    EXPECT_EQ(app->auth.state(), ConnectionState::connected(1));
    const qsizetype asked = slack.http.requests().size();
    source = app->source(acme);
    EXPECT_EQ(await(source->fetchSignals()).size(), 1);
    EXPECT_EQ(source->syncStatus(), SyncStatus::needsReauth());
    defaults.remove(SlackWorkspace::signalCacheKey("T1"));
    source = app->source(acme);
    const auto expired = failureOf<SignalSourceError>(source->fetchSignals());
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->kind(), SignalSourceError::Kind::authExpired);
    EXPECT_EQ(slack.http.requests().size(), asked);
}

// A sync that began before a reconnect is refused with the old token once the new one is
// stored: the refusal is the old token's, and the new one goes on being sent.
TEST_F(SlackSourceTest, AnOldTokenRefusedAfterAReconnectLeavesTheNewOneAtWork)
{
    HoldingRelay& held = relayed();
    auto source = app->source(acme);
    ASSERT_EQ(await(source->fetchSignals()).size(), 1);
    cacheDue();
    slack.listFailures["im,mpim"] = slackError("token_revoked");
    held.hold("conversations.list");
    auto refused = source->fetchSignals();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.isHolding(); }));
    // The reconnect stores the new token and marks the workspace good.
    const QString fresh = QStringLiteral("xoxp-acme-fresh");
    ASSERT_TRUE(
        await(app->store.saveTokens({acme.id, fresh, SlackWorkspaceTokens::TokenType::user, {}})));
    held.release();
    EXPECT_EQ(await(refused).size(), 1);
    QTest::qWait(100); // the background write a refusal starts
    EXPECT_EQ(app->store.workspace(acme.id)->status, SlackWorkspace::WorkspaceStatus::ok);

    slack.listFailures.clear();
    cacheDue();
    source = app->source(acme);
    EXPECT_EQ(await(source->fetchSignals()).size(), 1);
    EXPECT_EQ(source->syncStatus(), SyncStatus::ok());
    EXPECT_EQ(slack.http.requests().last().header("Authorization"), "Bearer " + fresh.toUtf8());

    // Refused too: now the workspace needs the user.
    slack.listFailures["im,mpim"] = slackError("token_revoked");
    cacheDue();
    source = app->source(acme);
    await(source->fetchSignals());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return app->store.workspace(acme.id)->status ==
               SlackWorkspace::WorkspaceStatus::needsReauth;
    }));
}

// A rate limit and a scan that could read no conversation are failures: the cached items stay
// and the status says so, instead of a sync that found nothing.
TEST_F(SlackSourceTest, ARateLimitOrAnUnreadableScanKeepsTheCache)
{
    struct Case
    {
        const char* name;
        std::function<void()> fail;
        std::optional<SyncStatus> status;
    };
    const Case cases[] = {
        {"ratelimited", [&] { slack.listFailures["im,mpim"] = slackError("ratelimited"); },
         SyncStatus::error("Rate limited")},
        {"HTTP 429", [&] { slack.listFailures["im,mpim"] = slackError("ratelimited", 429); },
         SyncStatus::error("Rate limited")},
        {"history ratelimited",
         [&] {
             slack.http.enqueue("GET", "/api/conversations.history", slackError("ratelimited"));
         },
         SyncStatus::error("Rate limited")},
        {"every history unreadable",
         [&] {
             slack.http.enqueue("GET", "/api/conversations.history", slackError("missing_scope"));
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slack.listFailures.clear();
        auto source = app->source(acme);
        cacheDue();
        ASSERT_EQ(await(source->fetchSignals()).size(), 1);
        c.fail();
        cacheDue();
        source = app->source(acme);
        EXPECT_EQ(await(source->fetchSignals()).size(), 1);
        EXPECT_EQ(source->syncStatus().kind(), SyncStatus::Kind::error);
        if (c.status) {
            EXPECT_EQ(source->syncStatus(), *c.status);
        }
        EXPECT_EQ(source->cachedSignals().size(), 1);
        EXPECT_EQ(app->store.workspace(acme.id)->status, SlackWorkspace::WorkspaceStatus::ok);
    }
}

// Slack answers a sync after the user signed out: the sign-out wiped the workspace, and nothing
// of the sync writes it back.
TEST_F(SlackSourceTest, ASyncAnsweredAfterSignOutWritesNothingBack)
{
    HoldingRelay& held = relayed();
    user.manager->setAccountsSync(&app->sync);
    const auto detach = qScopeGuard([&] { user.manager->setAccountsSync(nullptr); });
    auto source = app->source(acme);
    held.hold("conversations.list");
    auto syncing = source->fetchSignals();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.isHolding(); }));
    user.signOut();
    ASSERT_TRUE(app->store.loadWorkspaces().isEmpty());
    held.release();
    outcomeOf(std::move(syncing));
    QTest::qWait(200); // whatever the late answer set off
    EXPECT_TRUE(app->store.loadWorkspaces().isEmpty());
    for (const QString& item :
         {SlackKeychainManager::kWorkspacesKey, SlackKeychainManager::tokenKey(acme.id)})
        EXPECT_FALSE(keychain.load(SlackKeychainManager::kService, item).has_value())
            << item.toStdString();
}
