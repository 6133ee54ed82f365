#include "Await.h"
#include "EngineFixture.h"
#include "LogCapture.h"
#include "Sqlite.h"

#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;
using namespace std::chrono_literals;

namespace {

class AttentionEngineTest : public EngineFixture
{};

} // namespace

TEST_F(AttentionEngineTest, SyncPublishesAtMostSevenAndCachesThem)
{
    auto slack = accountsOf(SyncProvider::slack);
    auto first = slack->add(QStringLiteral("T1"), QStringLiteral("Acme"));
    auto second = slack->add(QStringLiteral("T2"), QStringLiteral("Beta"));
    for (int i = 0; i < 5; ++i) {
        first->answer.append(dm(QStringLiteral("a%1").arg(i), 10 + i));
        second->answer.append(dm(QStringLiteral("b%1").arg(i), 10 + i));
    }
    makeEngine();
    QStringList texts;
    QObject::connect(engine.get(), &AttentionEngine::syncStatusChanged,
                     [&texts](const QString& text) { texts.append(text); });
    QSignalSpy loading(engine.get(), &AttentionEngine::isLoadingChanged);

    const QList<FocusItem> items = runSync();

    ASSERT_EQ(items.size(), 7);
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].rank, i + 1);
    EXPECT_EQ(ids(engine->currentFocusItems()), ids(items));
    EXPECT_EQ(ids(engine->cachedFocusItems()), ids(items));
    EXPECT_EQ(cachedIds(), ids(items));
    EXPECT_EQ(engine->sessionItemOrder().size(), 7);
    EXPECT_TRUE(engine->lastComputeDate().has_value());
    EXPECT_FALSE(engine->isLoading());
    EXPECT_EQ(loading.count(), 2); // true, then false
    EXPECT_EQ(engine->statusText(), QStringLiteral("Prioritizing..."));
    // Messages is not connected, so it is never announced.
    const QStringList expected = {
        "Checking email...",      "Checking Slack...",     "Checking Notion...",
        "Checking Linear...",     "Checking Microsoft...", "Checking IMAP email...",
        "Checking Reminders...",  "Checking Calendar...",  "Checking Todoist...",
        "Checking local mail...", "Checking TickTick...",  "Prioritizing...",
    };
    EXPECT_EQ(texts, expected);
    // Each published item is recorded as surfaced once.
    EXPECT_EQ(tracker->events().size(), 7);

    // The next launch shows the cached list at once.
    engine.reset();
    makeEngine();
    EXPECT_EQ(ids(engine->cachedFocusItems()), ids(items));
    EXPECT_EQ(ids(engine->currentFocusItems()), ids(items));
}

TEST_F(AttentionEngineTest, NoSourcesPublishesAndCachesAnEmptyList)
{
    makeEngine();
    EXPECT_TRUE(runSync().isEmpty());
    EXPECT_EQ(cachedIds(), QStringList());
    EXPECT_TRUE(engine->sourceHealth().isEmpty());
}

TEST_F(AttentionEngineTest, UnreadableCacheIsIgnoredAndKept)
{
    defaults.setData(AttentionEngine::kCacheKey, "[{\"id\": 1}]");
    makeEngine();
    EXPECT_TRUE(engine->cachedFocusItems().isEmpty());
    EXPECT_TRUE(engine->currentFocusItems().isEmpty());
    EXPECT_EQ(defaults.data(AttentionEngine::kCacheKey), QByteArray("[{\"id\": 1}]"));
}

TEST_F(AttentionEngineTest, BackToBackCallsRunOnceAndShareTheResult)
{
    auto slack = accountsOf(SyncProvider::slack);
    slack->add(QStringLiteral("T1"))->answer = {dm(QStringLiteral("x"))};
    makeEngine();
    QStringList texts;
    QObject::connect(engine.get(), &AttentionEngine::syncStatusChanged,
                     [&texts](const QString& text) { texts.append(text); });

    // The two older calls both wait for the newest run's result.
    QCoro::Task<QList<FocusItem>> oldest = engine->sync();
    QCoro::Task<QList<FocusItem>> older = engine->sync();
    QCoro::Task<QList<FocusItem>> newer = engine->sync();
    const QList<FocusItem> newest = ovra::test::await(std::move(newer));
    const QList<FocusItem> fromOlder = ovra::test::await(std::move(older));
    const QList<FocusItem> fromOldest = ovra::test::await(std::move(oldest));

    EXPECT_EQ(ids(newest), QStringList{"x"});
    EXPECT_EQ(ids(fromOlder), QStringList{"x"});
    EXPECT_EQ(ids(fromOldest), QStringList{"x"});
    EXPECT_EQ(slack->made, 1);
    EXPECT_EQ(texts.count(QStringLiteral("Checking email...")), 1);
}

// The older run is still waiting for a slow account when the newer one starts: it is dropped
// at once, its late answer never reaches the list or the cache, and loading lasts until the
// newer run ends.
TEST_F(AttentionEngineTest, NewerSyncWinsWhenTheOlderRunWouldFinishLast)
{
    auto slack = accountsOf(SyncProvider::slack);
    auto slow = std::make_shared<FakeSource>(QList<Signal>{dm(QStringLiteral("old"))});
    slow->hold();
    auto later = std::make_shared<FakeSource>(QList<Signal>{dm(QStringLiteral("new"))});
    later->hold();
    slack->add(QStringLiteral("T1"));
    makeEngine();

    slack->sources[QStringLiteral("T1")] = slow;
    QCoro::Task<QList<FocusItem>> older = engine->sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow->fetchCount == 1; }));

    slack->sources[QStringLiteral("T1")] = later;
    QCoro::Task<QList<FocusItem>> newer = engine->sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return later->fetchCount == 1; }));
    EXPECT_TRUE(engine->isLoading());

    later->open();
    const QList<FocusItem> newest = ovra::test::await(std::move(newer));
    const QList<FocusItem> fromOlder = ovra::test::await(std::move(older));
    EXPECT_EQ(ids(newest), QStringList{"new"});
    EXPECT_EQ(ids(fromOlder), QStringList{"new"});
    EXPECT_FALSE(slow->finished); // abandoned, not waited for
    EXPECT_FALSE(engine->isLoading());

    slow->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow->finished; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ids(engine->currentFocusItems()), QStringList{"new"});
    EXPECT_EQ(cachedIds(), QStringList{"new"});
    EXPECT_EQ(tracker->events().size(), 1);
}

TEST_F(AttentionEngineTest, TimerTicksDoNotStackRuns)
{
    auto slack = accountsOf(SyncProvider::slack);
    auto slow = slack->add(QStringLiteral("T1"));
    slow->answer = {dm(QStringLiteral("x"))};
    slow->hold();
    makeEngine(10ms);
    LogCapture log;

    engine->startBackgroundSync();
    engine->startBackgroundSync();
    EXPECT_EQ(log.lines().filter(QStringLiteral("Background sync started")).size(), 1);

    QTimer* timer = engine->findChild<QTimer*>(QStringLiteral("backgroundSync"));
    ASSERT_NE(timer, nullptr);
    QSignalSpy ticks(timer, &QTimer::timeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 5; }));
    EXPECT_EQ(slack->made, 1);
    EXPECT_TRUE(engine->isLoading());

    slow->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->currentFocusItems().isEmpty(); }));
    EXPECT_EQ(ids(engine->currentFocusItems()), QStringList{"x"});
}

// Sign-out while a sync is in flight: the run stops and nothing of the old user comes back.
TEST_F(AttentionEngineTest, SignOutCancelsTheRunInFlight)
{
    auto slack = accountsOf(SyncProvider::slack);
    auto slow = slack->add(QStringLiteral("T1"));
    slow->answer = {dm(QStringLiteral("x"))};
    makeEngine();
    ASSERT_EQ(ids(runSync()), QStringList{"x"});
    slow->hold();

    QCoro::Task<QList<FocusItem>> run = engine->sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow->fetchCount == 2; }));
    engine->clearUserData();
    const QList<FocusItem> result = ovra::test::await(std::move(run));
    slow->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow->finished; }));
    QCoreApplication::processEvents();

    EXPECT_TRUE(result.isEmpty());
    EXPECT_FALSE(engine->isLoading());
    EXPECT_TRUE(engine->currentFocusItems().isEmpty());
    EXPECT_TRUE(engine->sessionItemOrder().isEmpty());
    EXPECT_EQ(cachedIds(), std::nullopt);
    EXPECT_TRUE(tracker->events().isEmpty());
    EXPECT_EQ(graph->profileCount(), 0);
}

// A run cancelled with nothing after it (the session ended) publishes nothing, and its callers
// get the list as published: the cache still holds the item the user has ignored since.
TEST_F(AttentionEngineTest, ACancelledRunPublishesNothing)
{
    auto slow = accountsOf(SyncProvider::slack)->add(QStringLiteral("T1"));
    slow->answer = {dm(QStringLiteral("x")), dm(QStringLiteral("y"))};
    makeEngine();
    ASSERT_EQ(runSync().size(), 2);
    engine->ignore(slow->answer.first());
    slow->hold();

    QCoro::Task<QList<FocusItem>> run = engine->sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow->fetchCount == 2; }));
    QSignalSpy published(engine.get(), &AttentionEngine::currentFocusItemsChanged);
    engine->cancelSync();
    const QList<FocusItem> result = ovra::test::await(std::move(run));
    slow->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow->finished; }));
    QCoreApplication::processEvents();

    EXPECT_EQ(ids(result).join(u',').toStdString(), "y");
    EXPECT_TRUE(published.isEmpty());
    EXPECT_EQ(ids(engine->currentFocusItems()).join(u',').toStdString(), "y");
    EXPECT_FALSE(engine->isLoading());
}

TEST_F(AttentionEngineTest, ClearCacheKeepsThePublishedList)
{
    accountsOf(SyncProvider::slack)->add(QStringLiteral("T1"))->answer = {dm("x")};
    makeEngine();
    runSync();
    engine->clearCache();
    EXPECT_TRUE(engine->cachedFocusItems().isEmpty());
    EXPECT_EQ(cachedIds(), std::nullopt);
    EXPECT_EQ(ids(engine->currentFocusItems()), QStringList{"x"});
}

TEST_F(AttentionEngineTest, AFailingStoreWriteEndsTheRunAndTheNextTickSyncsAgain)
{
    auto slack = accountsOf(SyncProvider::slack);
    auto source = slack->add(QStringLiteral("T1"));
    source->answer = {dm(QStringLiteral("a"))};
    // A store on a full disk: every write of the cache fails.
    const QString file = EngineServices::file(root(), QStringLiteral("defaults.sqlite"));
    UserDefaults full(file);
    SqliteDatabase(file).exec(
        QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON defaults "
                       "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
    engine = services->makeEngine(registry, full, clock, 50ms);
    LogCapture log;

    EXPECT_EQ(ids(runSync()), QStringList{"a"});
    EXPECT_FALSE(engine->isLoading());
    EXPECT_TRUE(log.contains(QStringLiteral("Could not save the focus-item cache")));

    engine->startBackgroundSync();
    EXPECT_TRUE(QTest::qWaitFor([&] { return source->fetchCount >= 3; }, 10000));
    engine.reset();
}

TEST_F(AttentionEngineTest, AHungSourceIsGivenUpAtItsDeadline)
{
    auto slack = accountsOf(SyncProvider::slack);
    auto hung = slack->add(QStringLiteral("T1"));
    hung->hold();
    hung->deadline = 100ms;
    slack->add(QStringLiteral("T2"))->answer = {dm(QStringLiteral("b"))};
    makeEngine();

    EXPECT_EQ(ids(runSync()), QStringList{"b"});
    EXPECT_FALSE(engine->isLoading());
    QStringList failed;
    for (auto it = engine->sourceHealth().cbegin(); it != engine->sourceHealth().cend(); ++it)
        if (it.value().kind() == SyncStatus::Kind::error)
            failed.append(it.key());
    EXPECT_EQ(failed.size(), 1);
    EXPECT_FALSE(hung->finished);
}
