// NotionSource and the engine's Notion step over a real ovra-server and a fake Notion: the
// signals and cache, page texts at most three at a time, a refused token kept refused across
// restarts, cache writes in request order, and the first sync waiting for the workspace list.
#include "Await.h"
#include "Clock.h"
#include "HttpClient.h"
#include "HttpFake.h"
#include "Json.h"
#include "NotificationCenter.h"
#include "NotionAuthManager.h"
#include "NotionEngineSources.h"
#include "NotionFixtures.h"
#include "NotionPage.h"
#include "NotionSource.h"
#include "ServerFixture.h"
#include "SignalSourceError.h"
#include "SignedInUser.h"
#include "SourceHealthMap.h"
#include "SourceRegistry.h"
#include "SourceSyncSteps.h"
#include "UserDefaults.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class NotionSourceTest : public ::testing::Test
{
protected:
    NotionSourceTest()
    {
        rowId = insertRow("ws-acme", "notion-token");
        manager = makeManager();
        servePages({});
    }

    std::unique_ptr<NotionAuthManager> makeManager(bool awaitLoad = true)
    {
        auto m = std::make_unique<NotionAuthManager>(
            *user.manager, http, defaults, center, clock, [](const QUrl&) { return true; },
            notion.url("/v1"));
        if (awaitLoad)
            await(m->loadWorkspaces());
        return m;
    }

    QUuid insertRow(const QString& workspaceId, const QString& token)
    {
        const QJsonObject row{
            {"user_id", user.id()},
            {"notion_workspace_id", workspaceId},
            {"notion_workspace_name", "Acme"},
            {"access_token", token},
            {"owner", QJsonObject{{"type", "user"}, {"user", QJsonObject{{"id", "user-me"}}}}}};
        const QJsonArray written =
            await(user.client().from("notion_connections").insert(row).select().execute());
        return *json::parseUuid(written.at(0).toObject().value("id").toString());
    }

    /// The recent-page search answers `pages`; there are no databases.
    void servePages(const QJsonArray& pages, std::chrono::milliseconds delay = {})
    {
        notion.on("POST", kNotionSearch, [pages, delay](const RecordedRequest& r) {
            const bool databases =
                QJsonDocument::fromJson(r.body).object().value("filter").toObject().value(
                    "value") == "database";
            FakeAnswer answer = FakeAnswer::json(results(databases ? QJsonArray{} : pages));
            if (!databases)
                answer.delay = delay;
            return answer;
        });
    }

    std::shared_ptr<NotionSource> source(QLocale locale = QLocale(QLocale::English))
    {
        auto s = std::make_shared<NotionSource>(*manager->workspace(rowId), *manager, defaults,
                                                clock, locale);
        s->loadCache();
        return s;
    }

    static QJsonObject mine(const QString& title)
    {
        return {{"Name", titleProperty(title)},
                {"Assignee", peopleProperty({person("user-me", "Ann")})}};
    }

    QStringList cachedTitles()
    {
        const auto data = defaults.data(NotionAuthManager::cacheKey("ws-acme"));
        QStringList titles;
        if (data) {
            for (const Signal& s : Signal::listFromJson(QJsonDocument::fromJson(*data).array()))
                titles.append(s.title);
        }
        return titles;
    }

    ServerFixture server;
    SignedInUser user{server, QStringLiteral("ann@example.com")};
    HttpFake notion;
    QNetworkAccessManager network;
    HttpClient http{&network};
    UserDefaults defaults{QStringLiteral(":memory:")};
    NotificationCenter center;
    ManualClock clock{QDateTime::currentDateTimeUtc(), QTimeZone("Europe/Berlin")};
    QUuid rowId;
    std::unique_ptr<NotionAuthManager> manager;
};

} // namespace

TEST_F(NotionSourceTest, MapsPagesToSignalsAndReadsTextsAtMostThreeAtATime)
{
    QJsonArray pages;
    for (int i = 1; i <= 9; ++i)
        pages.append(page(notionId(i), mine(QStringLiteral("Task %1").arg(i))));
    servePages(pages);
    constexpr auto kHold = std::chrono::milliseconds(300);
    QList<qint64> arrivals;
    QElapsedTimer since;
    since.start();
    notion.on("GET", "/v1/blocks/*", [&](const RecordedRequest& r) {
        arrivals.append(since.elapsed());
        // One page's text fails: the sync still succeeds.
        FakeAnswer answer = r.path.contains(notionId(2))
                                ? FakeAnswer::text("", 500)
                                : FakeAnswer::json(results({paragraph("Write the plan")}));
        answer.delay = kHold;
        return answer;
    });

    auto s = source();
    const QList<Signal> signalList = await(s->fetchSignals());
    ASSERT_EQ(signalList.size(), 9);
    EXPECT_EQ(s->syncStatus(), SyncStatus::ok());
    // A request can only be in flight while its answer is held back.
    int peak = 0;
    for (qsizetype k = 0; k < arrivals.size(); ++k) {
        int inFlight = 0;
        for (qsizetype j = 0; j <= k; ++j)
            inFlight += arrivals[j] + kHold.count() > arrivals[k] ? 1 : 0;
        peak = std::max(peak, inFlight);
    }
    EXPECT_EQ(arrivals.size(), 9);
    EXPECT_LE(peak, 3);

    const Signal& first = signalList.at(0);
    EXPECT_EQ(first.id(), "notion:ws-acme:" + notionId(1));
    EXPECT_EQ(first.title, "Task 1");
    EXPECT_EQ(first.snippet, "Write the plan | Assignee: Ann");
    EXPECT_EQ(first.participants, QStringList{"Ann"});
    EXPECT_TRUE(first.requiresResponse);
    EXPECT_EQ(first.accountId, json::uuidString(rowId));
    EXPECT_EQ(first.accountEmail, "Acme");
    EXPECT_EQ(signalList.at(1).snippet, "Assigned: Ann | Assignee: Ann");
    EXPECT_EQ(cachedTitles().size(), 9);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QJsonArray rows = await(user.client()
                                          .from("notion_connections")
                                          .select("last_sync_at")
                                          .eq("id", json::uuidString(rowId))
                                          .execute());
        return !rows.isEmpty() && !rows.at(0).toObject().value("last_sync_at").isNull();
    })) << "the last sync is stamped in the row";
}

TEST_F(NotionSourceTest, ADueDayIsWrittenInTheUsersLanguage)
{
    const NotionPage due =
        NotionPage::fromJson(page(notionId(1), {{"Due", dateProperty("2024-03-05")}}));
    EXPECT_EQ(source()->makeSignal(due, std::nullopt).snippet,
              "Due: Mar 5, 2024 | Due: Mar 5, 2024");
    EXPECT_EQ(
        source(QLocale(QLocale::German, QLocale::Germany))->makeSignal(due, std::nullopt).snippet,
        "Due: 5. März 2024 | Due: 5. März 2024");
}

TEST_F(NotionSourceTest, ARefusedTokenIsNotSentAgainEvenAfterARestart)
{
    notion.on("POST", kNotionSearch, FakeAnswer::text("", 401));
    auto s = source();
    const auto thrown = failureOf<SignalSourceError>(s->fetchSignals());
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->kind(), SignalSourceError::Kind::authExpired);
    EXPECT_EQ(s->syncStatus(), SyncStatus::needsReauth());
    const qsizetype sent = notion.requests().size();

    manager = makeManager();
    auto again = source();
    EXPECT_TRUE(failureOf<SignalSourceError>(again->fetchSignals()));
    EXPECT_EQ(again->syncStatus(), SyncStatus::needsReauth());
    EXPECT_EQ(notion.requests().size(), sent) << "the refused token went out again";

    // A reconnect stores another token: it is used.
    await(user.client()
              .from("notion_connections")
              .update(QJsonObject{{"access_token", "new-token"}})
              .eq("id", json::uuidString(rowId))
              .execute());
    servePages({});
    EXPECT_TRUE(await(source()->fetchSignals()).isEmpty());
    EXPECT_EQ(notion.requests().last().header("Authorization"), "Bearer new-token");
}

TEST_F(NotionSourceTest, AnOlderFetchNeverOverwritesTheCacheOfANewerOne)
{
    servePages({page(notionId(1), mine("Old"))}, std::chrono::seconds(3));
    auto older = source();
    auto slow = older->fetchSignals();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return notion.requests("POST", kNotionSearch).size() == 2; }));
    servePages({page(notionId(1), mine("New"))});
    const QList<Signal> newer = await(source()->fetchSignals());
    ASSERT_FALSE(newer.isEmpty());
    EXPECT_EQ(newer.at(0).title, "New");
    ASSERT_FALSE(slow.isReady()) << "the older fetch ended first: the race was not tested";
    EXPECT_EQ(await(std::move(slow)).at(0).title, "Old");
    EXPECT_EQ(cachedTitles(), QStringList{"New"});
}

TEST_F(NotionSourceTest, AFreshCacheAnswersAtOnceAndIsRefreshedBehindIt)
{
    servePages({page(notionId(1), mine("Old"))});
    await(source()->fetchSignals());
    const qsizetype asked = notion.requests("POST", kNotionSearch).size();
    clock.advance(299);
    servePages({page(notionId(1), mine("New"))});

    auto s = source();
    const QList<Signal> answered = await(s->fetchSignals());
    ASSERT_EQ(answered.size(), 1);
    EXPECT_EQ(answered.at(0).title, "Old");
    EXPECT_TRUE(QTest::qWaitFor([&] { return cachedTitles() == QStringList{"New"}; }))
        << "the background refresh did not write the cache";
    EXPECT_GT(notion.requests("POST", kNotionSearch).size(), asked);
    EXPECT_EQ(s->syncStatus(), SyncStatus::ok());
    EXPECT_EQ(await(source()->fetchSignals()).at(0).title, "New");
}

TEST_F(NotionSourceTest, TheFirstSyncWaitsForTheWorkspaceList)
{
    servePages({page(notionId(1), mine("Plan"))});
    // Made and synced at once, as at start-up: the list is still loading.
    manager = makeManager(false);
    ASSERT_TRUE(manager->workspaces().isEmpty());
    SourceRegistry registry;
    SourceHealthMap health;
    SourceSyncSteps steps(registry, health);
    registry.setAccountFactory(SyncProvider::notion,
                               std::make_shared<NotionEngineSources>(*manager, defaults, clock));
    const auto gathered = await(steps.syncProvider(SyncProvider::notion, CancelToken()));
    ASSERT_TRUE(gathered);
    EXPECT_EQ(gathered->size(), 1);
    EXPECT_EQ(health.status("notion:ws-acme"), SyncStatus::ok());
}

TEST_F(NotionSourceTest, RemovingOrSigningOutForgetsTheCacheAndSwitches)
{
    servePages({page(notionId(1), mine("Plan"))});
    await(source()->fetchSignals());
    manager->settingsManager().save({false, true, false, false}, rowId);
    ASSERT_FALSE(cachedTitles().isEmpty());
    user.signOut();
    EXPECT_TRUE(defaults.keys("cachedSignals_notion_").isEmpty());
    EXPECT_TRUE(defaults.keys(NotionWorkspaceSettingsManager::userDefaultsKeyPrefix).isEmpty());
    EXPECT_TRUE(manager->workspaces().isEmpty());
}
