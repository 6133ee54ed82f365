// MicrosoftSource and the engine's Microsoft step over a real ovra-server and a fake Graph:
// cache freshness, failures answered from the stale cache, a refused token kept refused across
// restarts until a reconnect (and shown on the account's row until then), the last-sync stamp
// and cancellation.
#include "LogCapture.h"
#include "MicrosoftAccountsProvider.h"
#include "MicrosoftBackendFixture.h"
#include "MicrosoftEngineSources.h"
#include "MicrosoftSource.h"
#include "SignalSourceError.h"
#include "SourceHealthMap.h"
#include "SourceRegistry.h"
#include "SourceSyncSteps.h"

using namespace ovra;
using namespace ovra::test;

namespace {

class MicrosoftSourceTest : public MicrosoftBackendTest
{
protected:
    MicrosoftSourceTest()
    {
        rowId = insertRow("u-1", "graph-token", clock.now().addSecs(3600));
        manager = makeManager();
    }

    std::shared_ptr<MicrosoftSource> source()
    {
        auto s = std::make_shared<MicrosoftSource>(*manager->account(rowId), *manager, http,
                                                   defaults, clock, graph.url("/v1.0"));
        s->loadCache();
        return s;
    }

    qsizetype graphRequests() const { return graph.requests("GET", kUnread).size(); }

    QUuid rowId;
    std::unique_ptr<MicrosoftAuthManager> manager;
};

} // namespace

TEST_F(MicrosoftSourceTest, FetchesCachesAndAnswersFromAFreshCache)
{
    graph.on("GET", kUnread, FakeAnswer::json(valueList({messageJson("m1")})));
    graph.on("GET", kChats, FakeAnswer::json(valueList({chatJson("c1")})));
    // The app's clock runs apart from the machine's: the row's stamp must follow the app's.
    clock.advance(1800);
    auto first = source();
    const QList<Signal> fetched = await(first->fetchSignals());
    ASSERT_EQ(fetched.size(), 2);
    EXPECT_EQ(first->syncStatus(), SyncStatus::ok());
    EXPECT_EQ(fetched[0].source, SignalSource::outlook);
    EXPECT_EQ(fetched[1].source, SignalSource::teams);
    std::optional<QDateTime> stamped;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        stamped = json::parseTimestamp(storedRow(rowId).value("last_sync_at").toString());
        return stamped.has_value();
    })) << "the last sync is stamped in the row";
    EXPECT_LE(std::abs(stamped->secsTo(clock.now())), 1);

    clock.advance(299);
    auto second = source();
    const qsizetype before = graphRequests();
    EXPECT_EQ(await(second->fetchSignals()), fetched);
    EXPECT_EQ(second->lastSyncDate(), clock.now().addSecs(-299));
    EXPECT_TRUE(QTest::qWaitFor([&] { return graphRequests() == before + 1; }))
        << "a background refresh follows a fresh answer";
}

TEST_F(MicrosoftSourceTest, FailuresAnswerWithTheStaleCache)
{
    auto s = source();
    graph.on("GET", kUnread, FakeAnswer::json(valueList({messageJson("m1")})));
    ASSERT_EQ(await(s->fetchSignals()).size(), 1);
    clock.advance(600);

    struct Case
    {
        int status;
        SyncStatus expected;
        QString staleLine;
    };
    const QList<Case> cases{
        {429, SyncStatus::error("Rate limited"), "] Rate limited, returning stale cache"},
        {404, SyncStatus::error("Resource not found"), "] API error, returning stale cache"},
        {500, SyncStatus::error("Server error: 500"), "] API error, returning stale cache"}};
    for (const Case& c : cases) {
        const LogCapture log;
        graph.enqueue("GET", kUnread, FakeAnswer::text("", c.status));
        EXPECT_EQ(await(s->fetchSignals()).size(), 1) << c.status;
        EXPECT_EQ(s->syncStatus(), c.expected) << c.status;
        EXPECT_TRUE(log.contains(c.staleLine)) << c.status << log.lines().join('\n').toStdString();
    }

    defaults.removeWithPrefix("cachedSignals_microsoft_");
    graph.enqueue("GET", kUnread, FakeAnswer::text("", 429));
    auto empty = source();
    const auto thrown = failureOf<SignalSourceError>(empty->fetchSignals());
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->kind(), SignalSourceError::Kind::rateLimited);
}

TEST_F(MicrosoftSourceTest, ARefusedTokenIsNotSentAgainUntilAReconnect)
{
    graph.on("GET", kUnread, FakeAnswer::text("", 401));
    graph.on("POST", kTokenPath,
             FakeAnswer::json(QJsonDocument(QJsonObject{{"error", "invalid_grant"}}), 400));
    auto s = source();
    const auto thrown = failureOf<SignalSourceError>(s->fetchSignals());
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->kind(), SignalSourceError::Kind::authExpired);
    EXPECT_EQ(s->syncStatus(), SyncStatus::needsReauth());

    // The next sync, after a restart: no request goes to Graph with the refused token.
    manager.reset();
    manager = makeManager();
    clock.advance(300);
    const qsizetype before = graphRequests();
    auto later = source();
    EXPECT_TRUE(failureOf<SignalSourceError>(later->fetchSignals()));
    EXPECT_EQ(later->syncStatus(), SyncStatus::needsReauth());
    EXPECT_EQ(graphRequests(), before);
    // The accounts list offers Reconnect; one that ended without a new token changes nothing.
    MicrosoftAccountsProvider rows(*manager);
    EXPECT_EQ(rows.accounts().value(0).status, GoogleAccountStatus::needsReauth);
    await(manager->recheckRefusal(rowId));
    EXPECT_EQ(rows.accounts().value(0).status, GoogleAccountStatus::needsReauth);

    // A reconnect writes a new token into the row: syncing resumes and the mark goes.
    graph.on("GET", kUnread, FakeAnswer::json(valueList({messageJson("m1")})));
    setStored(rowId, {{"access_token", "new-token"}});
    auto reconnected = source();
    EXPECT_EQ(await(reconnected->fetchSignals()).size(), 1);
    EXPECT_EQ(graph.requests("GET", kUnread).last().header("Authorization"), "Bearer new-token");
    EXPECT_EQ(rows.accounts().value(0).status, std::nullopt);

    // Found by the recheck after a reconnect too, before any sync.
    manager->markRefused(rowId, QStringLiteral("new-token"));
    setStored(rowId, {{"access_token", "third-token"}});
    await(manager->recheckRefusal(rowId));
    EXPECT_EQ(rows.accounts().value(0).status, std::nullopt);
}

TEST_F(MicrosoftSourceTest, ARefusalBeforeExpiryIsAnsweredByOneRefresh)
{
    // The row's token is good for an hour, yet Graph refuses it (revoked, or clocks apart).
    graph.enqueue("GET", kUnread, FakeAnswer::text("", 401));
    graph.on("GET", kUnread, FakeAnswer::json(valueList({messageJson("m1")})));
    graph.on(
        "POST", kTokenPath,
        FakeAnswer::json(QJsonDocument(QJsonObject{
            {"access_token", "renewed"}, {"refresh_token", "refresh-2"}, {"expires_in", 3600}})));
    auto s = source();
    EXPECT_EQ(await(s->fetchSignals()).size(), 1);
    EXPECT_EQ(s->syncStatus(), SyncStatus::ok());
    EXPECT_EQ(graph.requests("POST", kTokenPath).size(), 1);
    EXPECT_EQ(graph.requests("GET", kUnread).last().header("Authorization"), "Bearer renewed");
    EXPECT_EQ(storedRow(rowId).value("access_token").toString(), "renewed");
}

TEST_F(MicrosoftSourceTest, ARefreshThatEndsAfterSignOutKeepsNothing)
{
    graph.on("GET", kUnread, FakeAnswer::json(valueList({messageJson("m1")})));
    ASSERT_EQ(await(source()->fetchSignals()).size(), 1);
    // The background refresh behind a fresh answer is still out when the user signs out.
    graph.on("GET", kUnread,
             FakeAnswer{
                 200, valueList({messageJson("m2")}).toJson(), {}, std::chrono::milliseconds(500)});
    const qsizetype before = graphRequests();
    await(source()->fetchSignals());
    ASSERT_TRUE(QTest::qWaitFor([&] { return graphRequests() == before + 1; }));
    user.signOut();
    EXPECT_FALSE(defaults.contains(MicrosoftAuthManager::cacheKey("u-1")));
    QTest::qWait(800);
    EXPECT_FALSE(defaults.contains(MicrosoftAuthManager::cacheKey("u-1")));
}

TEST_F(MicrosoftSourceTest, AnAccountGoneFromTheListIsNotConnected)
{
    auto s = source();
    await(manager->disconnect(rowId));
    const auto thrown = failureOf<SignalSourceError>(s->fetchSignals());
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->kind(), SignalSourceError::Kind::notConnected);
    EXPECT_EQ(s->syncStatus(), SyncStatus::error("Account not connected"));
}

TEST_F(MicrosoftSourceTest, AnAccountRemovedDuringTheFetchAnswersNotConnected)
{
    graph.on("GET", kUnread,
             FakeAnswer{
                 200, valueList({messageJson("m1")}).toJson(), {}, std::chrono::milliseconds(500)});
    auto s = source();
    auto fetch = s->fetchSignals();
    ASSERT_TRUE(QTest::qWaitFor([&] { return graphRequests() == 1; }));
    await(manager->disconnect(rowId));
    const auto thrown = failureOf<SignalSourceError>(std::move(fetch));
    ASSERT_TRUE(thrown) << "no signals of a removed account";
    EXPECT_EQ(thrown->kind(), SignalSourceError::Kind::notConnected);
    EXPECT_EQ(s->syncStatus(), SyncStatus::error("Account not connected"));
    EXPECT_FALSE(defaults.contains(MicrosoftAuthManager::cacheKey("u-1")));
}

TEST_F(MicrosoftSourceTest, TheEnginesStepRecordsHealthAndHonoursCancellation)
{
    SourceRegistry registry;
    SourceHealthMap health;
    SourceSyncSteps steps(registry, health);
    registry.setAccountFactory(SyncProvider::microsoft,
                               std::make_shared<MicrosoftEngineSources>(*manager, http, defaults,
                                                                        clock, graph.url("/v1.0")));
    graph.on("GET", kUnread, FakeAnswer::json(valueList({messageJson("m1")})));
    const auto gathered = await(steps.syncProvider(SyncProvider::microsoft, CancelToken()));
    ASSERT_TRUE(gathered);
    EXPECT_EQ(gathered->size(), 1);
    EXPECT_EQ(health.status("microsoft:u-1"), SyncStatus::ok());

    // A cancelled sync aborts the requests in flight and keeps nothing of them.
    defaults.removeWithPrefix("cachedSignals_microsoft_");
    graph.on(
        "GET", kUnread,
        FakeAnswer{200, valueList({messageJson("late")}).toJson(), {}, std::chrono::seconds(5)});
    const CancelToken cancel;
    QTimer::singleShot(100, [cancel] { cancel.cancel(); });
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(await(steps.syncProvider(SyncProvider::microsoft, cancel)));
    EXPECT_LT(elapsed.elapsed(), 3000);
    QTest::qWait(200);
    EXPECT_FALSE(defaults.contains(MicrosoftAuthManager::cacheKey("u-1")));
}
