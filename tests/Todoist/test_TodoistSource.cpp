// TodoistSource, its completion and the engine's Todoist step over a real ovra-server and a
// fake Todoist: the mapping, the fresh cache answered without a request, a refused token kept
// refused, failures answered from the stale cache, and closing a task from an item.
#include "Await.h"
#include "Clock.h"
#include "HoldingRelay.h"
#include "HttpClient.h"
#include "HttpFake.h"
#include "Json.h"
#include "LogCapture.h"
#include "NotificationCenter.h"
#include "ServerFixture.h"
#include "SignalSourceError.h"
#include "SignedInUser.h"
#include "SourceHealthMap.h"
#include "SourceRegistry.h"
#include "SourceSyncSteps.h"
#include "TodoistAuthManager.h"
#include "TodoistEngineSources.h"
#include "TodoistFixtures.h"
#include "TodoistSource.h"
#include "TodoistTask.h"
#include "TodoistTaskCompleter.h"
#include "UserDefaults.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

const QString kTasks = QStringLiteral("/rest/v2/tasks");
const QString kProjects = QStringLiteral("/rest/v2/projects");

class TodoistSourceTest : public ::testing::Test
{
protected:
    TodoistSourceTest()
    {
        rowId = insertRow("2671355", "todoist-token");
        manager = makeManager();
        todoist.on("GET", kProjects, FakeAnswer::text(jsonArray({todoistProject("22", "Home")})));
        serveTasks({});
    }

    /// Todoist is reached at `base` (a relay in front of the fake), else at the fake itself.
    std::unique_ptr<TodoistAuthManager> makeManager(bool awaitLoad = true,
                                                    std::optional<QUrl> base = std::nullopt)
    {
        auto m = std::make_unique<TodoistAuthManager>(
            *user.manager, http, defaults, center, clock, [](const QUrl&) { return true; },
            base.value_or(todoist.url("/rest/v2")));
        if (awaitLoad)
            await(m->loadAccounts());
        return m;
    }

    QUuid insertRow(const QString& todoistUserId, const QString& token)
    {
        const QJsonObject row{{"user_id", user.id()},
                              {"todoist_user_id", todoistUserId},
                              {"todoist_user_name", "Ada"},
                              {"access_token", token}};
        const QJsonArray written =
            await(user.client().from("todoist_connections").insert(row).select().execute());
        return *json::parseUuid(written.at(0).toObject().value("id").toString());
    }

    /// Both filtered task lists answer `tasks`.
    void serveTasks(const QJsonArray& tasks)
    {
        todoist.on("GET", kTasks, FakeAnswer::text(jsonArray(tasks)));
    }

    std::shared_ptr<TodoistSource> source(QLocale locale = QLocale(QLocale::English))
    {
        auto s = std::make_shared<TodoistSource>(*manager->account(rowId), *manager, defaults,
                                                 clock, locale);
        s->loadCache();
        return s;
    }

    qsizetype taskRequests() const { return todoist.requests("GET", kTasks).size(); }

    ServerFixture server;
    SignedInUser user{server, QStringLiteral("ann@example.com")};
    HttpFake todoist;
    QNetworkAccessManager network;
    HttpClient http{&network};
    UserDefaults defaults{QStringLiteral(":memory:")};
    NotificationCenter center;
    // 2024-05-01 10:00 in Los Angeles.
    ManualClock clock{QDateTime(QDate(2024, 5, 1), QTime(17, 0), QTimeZone::utc()),
                      QTimeZone("America/Los_Angeles")};
    QUuid rowId;
    std::unique_ptr<TodoistAuthManager> manager;
};

} // namespace

TEST_F(TodoistSourceTest, MapsTasksToSignals)
{
    QJsonObject urgent = todoistTask("7025", "Pay rent", 4, todoistDue("2024-05-03"), "22");
    urgent["description"] = "Transfer to the landlord";
    QJsonObject timed =
        todoistTask("7026", "Call", 1, todoistDue("2024-05-01", "2024-05-01T16:00:00", true), "99");
    QJsonObject plain = todoistTask("7027", "Someday", 1);
    plain["description"] = QString(450, QLatin1Char('d'));
    plain["created_at"] = "yesterday";
    serveTasks({urgent, timed, plain});

    const QList<Signal> signalList = await(source()->fetchSignals());
    ASSERT_EQ(signalList.size(), 3);
    const Signal& first = signalList.at(0);
    EXPECT_EQ(first.id(), "todoist:2671355:7025");
    EXPECT_EQ(first.title, "!!! Pay rent");
    EXPECT_EQ(first.snippet, "P1 (Urgent) - Home - Due: May 3, 2024 | Transfer to the landlord");
    EXPECT_TRUE(first.requiresResponse);
    EXPECT_EQ(first.deadlineDate, QDateTime(QDate(2024, 5, 3), QTime(7, 0), QTimeZone::utc()));
    EXPECT_EQ(first.timestamp.toUTC().toString(Qt::ISODateWithMs), "2024-04-29T09:30:00.123Z");
    EXPECT_EQ(first.sourceId, "7025");
    EXPECT_EQ(first.sourceThreadId, "22");
    EXPECT_EQ(first.accountId, json::uuidString(rowId));
    EXPECT_EQ(first.accountEmail, "Ada");

    // A due time without an offset is on the user's clock; due today needs an answer.
    const Signal& second = signalList.at(1);
    EXPECT_EQ(second.title, "Call");
    EXPECT_EQ(second.snippet, "Due: May 1, 2024, 4:00 PM - Recurring");
    EXPECT_EQ(second.deadlineDate, QDateTime(QDate(2024, 5, 1), QTime(23, 0), QTimeZone::utc()));
    EXPECT_TRUE(second.requiresResponse);
    EXPECT_EQ(source(QLocale(QLocale::German, QLocale::Germany))
                  ->makeSignal(TodoistTask::fromJson(timed))
                  .snippet,
              "Due: 1. Mai 2024, 16:00 - Recurring");

    const Signal& third = signalList.at(2);
    EXPECT_EQ(third.snippet, QString(300, QLatin1Char('d')));
    EXPECT_FALSE(third.requiresResponse);
    EXPECT_EQ(third.timestamp, clock.now());
}

TEST_F(TodoistSourceTest, AFreshCacheIsAnsweredWithoutAskingTodoist)
{
    serveTasks({todoistTask("1", "a")});
    ASSERT_EQ(await(source()->fetchSignals()).size(), 1);
    const qsizetype asked = taskRequests();

    clock.advance(299);
    auto again = source();
    EXPECT_EQ(await(again->fetchSignals()).size(), 1);
    EXPECT_EQ(again->syncStatus(), SyncStatus::ok());
    QTest::qWait(200);
    EXPECT_EQ(taskRequests(), asked) << "a fresh cache went to Todoist";

    clock.advance(1);
    await(source()->fetchSignals());
    EXPECT_GT(taskRequests(), asked);
}

TEST_F(TodoistSourceTest, FailuresAnswerTheStaleCacheAndARefusedTokenIsNotSentAgain)
{
    serveTasks({todoistTask("1", "a"), todoistTask("2", "b")});
    await(source()->fetchSignals());
    clock.advance(600);

    todoist.on("GET", kTasks, FakeAnswer::text("", 429));
    auto limited = source();
    EXPECT_EQ(await(limited->fetchSignals()).size(), 2);
    EXPECT_EQ(limited->syncStatus(), SyncStatus::error("Rate limited"));

    todoist.on("GET", kTasks, FakeAnswer::text("", 401));
    auto refused = source();
    EXPECT_EQ(await(refused->fetchSignals()).size(), 2);
    EXPECT_EQ(refused->syncStatus(), SyncStatus::needsReauth());
    const qsizetype sent = todoist.requests().size();
    manager = makeManager();
    defaults.remove(TodoistAuthManager::cacheKey("2671355"));
    auto restarted = source();
    const auto thrown = failureOf<SignalSourceError>(restarted->fetchSignals());
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->kind(), SignalSourceError::Kind::authExpired);
    EXPECT_EQ(todoist.requests().size(), sent) << "the refused token went out again";
}

TEST_F(TodoistSourceTest, CompletingAnItemClosesItsTaskAndAFailureIsReported)
{
    serveTasks({todoistTask("7025", "Pay rent")});
    const Signal item = await(source()->fetchSignals()).at(0);
    todoist.on("POST", "/rest/v2/tasks/7025/close", FakeAnswer::text("", 204));
    TodoistTaskCompleter completer(*manager);
    EXPECT_TRUE(await(completer.completeTask(item)));
    EXPECT_EQ(todoist.requests("POST", "/rest/v2/tasks/7025/close").size(), 1);

    // An item cached before a reconnect gave the account a new row still finds its account.
    Signal older = item;
    older.accountId = json::uuidString(QUuid::createUuid());
    EXPECT_TRUE(await(completer.completeTask(older)));

    const LogCapture log;
    todoist.on("POST", "/rest/v2/tasks/7025/close", FakeAnswer::text("", 500));
    EXPECT_FALSE(await(completer.completeTask(item)));
    EXPECT_TRUE(log.contains("Failed to complete task"));
    Signal stranger = item;
    stranger.accountId.reset();
    stranger.key.accountId = "someone-else";
    EXPECT_FALSE(await(completer.completeTask(stranger)));
}

TEST_F(TodoistSourceTest, TheFirstSyncWaitsForTheAccountListAndRemovalForgetsTheCache)
{
    serveTasks({todoistTask("1", "a")});
    manager = makeManager(false);
    ASSERT_TRUE(manager->accounts().isEmpty());
    SourceRegistry registry;
    SourceHealthMap health;
    SourceSyncSteps steps(registry, health);
    registry.setAccountFactory(SyncProvider::todoist,
                               std::make_shared<TodoistEngineSources>(*manager, defaults, clock));
    const auto gathered = await(steps.syncProvider(SyncProvider::todoist, CancelToken()));
    ASSERT_TRUE(gathered);
    EXPECT_EQ(gathered->size(), 1);
    EXPECT_EQ(health.status("todoist:2671355"), SyncStatus::ok());

    manager->settingsManager().save({false, true, false, false}, rowId);
    ASSERT_TRUE(defaults.data(TodoistAuthManager::cacheKey("2671355")));
    await(manager->disconnect(rowId));
    EXPECT_FALSE(defaults.data(TodoistAuthManager::cacheKey("2671355")));
    EXPECT_EQ(manager->settingsManager().settings(rowId), TodoistAccountSettings{});
    EXPECT_TRUE(manager->accounts().isEmpty());
    const QJsonArray rows = await(user.client().from("todoist_connections").select("id").execute());
    EXPECT_TRUE(rows.isEmpty()) << "the cloud row stays after removal";
}

// A sign-out forgets what was fetched for the account, not how the user filters it: after the
// next sign-in the row's switches still decide what the sync asks for.
TEST_F(TodoistSourceTest, TheFilterSwitchesOutlastASignOut)
{
    serveTasks({todoistTask("1", "a")});
    await(source()->fetchSignals());
    manager->settingsManager().save({true, true, true, false}, rowId);
    const QString cacheKey = TodoistAuthManager::cacheKey("2671355");
    ASSERT_TRUE(defaults.data(cacheKey));

    user.signOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->accounts().isEmpty(); }, 10000));
    EXPECT_FALSE(defaults.data(cacheKey));
    QSignalSpy handled(user.manager.get(), &SupabaseManager::authEventHandled);
    await(user.manager->signIn("ann@example.com", "correct horse"));
    ASSERT_TRUE(SignedInUser::waitFor(handled, AuthChangeEvent::SignedIn));
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->account(rowId).has_value(); }, 10000));
    EXPECT_EQ(manager->settingsManager().settings(rowId),
              (TodoistAccountSettings{true, true, true, false}));

    const qsizetype before = taskRequests();
    await(source()->fetchSignals());
    const QList<RecordedRequest> sent = todoist.requests("GET", kTasks).mid(before);
    ASSERT_EQ(sent.size(), 1) << "all active tasks come in one list";
    EXPECT_FALSE(sent.at(0).query.hasQueryItem("filter"));
}

TEST_F(TodoistSourceTest, AReplyThatArrivesInALaterSessionWritesNothing)
{
    // Todoist's reply is held while the user signs out and in again: the same row, but the
    // session that asked has ended.
    HoldingRelay relay(quint16(todoist.baseUrl().port()));
    manager = makeManager(true, relay.url().resolved(QUrl("/rest/v2")));
    serveTasks({todoistTask("7025", "Pay rent")});
    const Signal item = await(source()->fetchSignals()).at(0);
    const QString cacheKey = TodoistAuthManager::cacheKey("2671355");
    const auto sync = [this]() -> QCoro::Task<> {
        try {
            co_await source()->fetchSignals();
        } catch (const std::exception&) {
        }
    };
    TodoistTaskCompleter completer(*manager);
    const auto complete = [&]() -> QCoro::Task<> { co_await completer.completeTask(item); };
    struct Case
    {
        const char* name;
        QByteArray held;
        std::function<void()> serve;
        std::function<QCoro::Task<>()> start;
    };
    const QList<Case> cases{
        {"sync answered", "GET /rest/v2/tasks", [&] { serveTasks({todoistTask("1", "a")}); }, sync},
        {"sync refused", "GET /rest/v2/tasks",
         [&] { todoist.on("GET", kTasks, FakeAnswer::text("", 401)); }, sync},
        {"completion refused", "POST /rest/v2/tasks/7025/close",
         [&] { todoist.on("POST", "/rest/v2/tasks/7025/close", FakeAnswer::text("", 401)); },
         complete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.remove(cacheKey);
        defaults.remove(cacheKey + "_timestamp");
        c.serve();
        relay.hold(c.held);
        auto work = c.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return relay.isHolding(); }, 10000));

        user.signOut();
        QSignalSpy handled(user.manager.get(), &SupabaseManager::authEventHandled);
        await(user.manager->signIn("ann@example.com", "correct horse"));
        ASSERT_TRUE(SignedInUser::waitFor(handled, AuthChangeEvent::SignedIn));
        ASSERT_TRUE(QTest::qWaitFor([&] { return manager->account(rowId).has_value(); }, 10000));
        relay.release();
        await(work);

        EXPECT_FALSE(manager->connections().hasRefusal(rowId)) << "a late refusal was kept";
        EXPECT_FALSE(defaults.data(cacheKey)) << "a late answer was cached";
    }
}
