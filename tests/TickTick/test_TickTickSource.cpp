// TickTick connected through ovra-server's real OAuth function (TickTick played on loopback,
// the test playing the browser), then its tasks as signals: the mapping, TickTick's date texts
// under two time zones, and a refused token answered from the stale cache.
#include "Await.h"
#include "Clock.h"
#include "FakeBrowser.h"
#include "FakeOAuthProvider.h"
#include "HttpClient.h"
#include "HttpFake.h"
#include "Json.h"
#include "LogCapture.h"
#include "NotificationCenter.h"
#include "ServerFixture.h"
#include "SignalSourceError.h"
#include "SignedInUser.h"
#include "TickTickAuthManager.h"
#include "TickTickFixtures.h"
#include "TickTickSource.h"
#include "TickTickTask.h"
#include "UserDefaults.h"

#include <QNetworkAccessManager>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

const QString kBase = QStringLiteral("/open/v1");

class TickTickSourceTest : public ::testing::Test
{
protected:
    TickTickSourceTest()
    {
        provider.registerServer(server.baseUrl());
        manager.connections().setCallbackTimeout(std::chrono::seconds(5));
        ticktick.on("GET", kBase + "/project",
                    FakeAnswer::text(projectList({tickTickProject("p1", "Home")})));
        serve({});
    }

    void connectAccount()
    {
        auto connect = manager.connect();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }));
        const QUrl back = browser.open(opened.last());
        ASSERT_EQ(back.host(), "ticktick");
        manager.handleCallback(back);
        ASSERT_TRUE(await(connect));
        ASSERT_EQ(manager.accounts().size(), 1);
    }

    void serve(const QJsonArray& tasks)
    {
        ticktick.on("GET", kBase + "/project/inbox/data", FakeAnswer::text(projectData(tasks)));
        ticktick.on("GET", kBase + "/project/p1/data", FakeAnswer::text(projectData({})));
    }

    std::shared_ptr<TickTickSource> source(QLocale locale = QLocale(QLocale::English))
    {
        auto s = std::make_shared<TickTickSource>(manager.accounts().at(0), manager, defaults,
                                                  clock, QUrl("https://ticktick.example"), locale);
        s->loadCache();
        return s;
    }

    FakeOAuthProvider provider{QStringLiteral("ticktick")};
    ServerFixture server{ServerFixture::Options{
        .configure = [this](auto& options) { provider.configure(options); }}};
    SignedInUser user{server, QStringLiteral("ann@example.com")};
    HttpFake ticktick;
    QNetworkAccessManager network;
    HttpClient http{&network};
    UserDefaults defaults{QStringLiteral(":memory:")};
    NotificationCenter center;
    FakeBrowser browser;
    QList<QUrl> opened;
    // 2024-03-01 18:00 UTC: 10:00 in Los Angeles, 03:00 on 2 March in Tokyo.
    ManualClock clock{QDateTime(QDate(2024, 3, 1), QTime(18, 0), QTimeZone::utc()),
                      QTimeZone("America/Los_Angeles")};
    TickTickAuthManager manager{*user.manager,
                                http,
                                defaults,
                                center,
                                clock,
                                [this](const QUrl& url) {
                                    opened.append(url);
                                    return true;
                                },
                                ticktick.url(kBase)};
};

} // namespace

TEST_F(TickTickSourceTest, ConnectsAndMapsTasksToSignals)
{
    const LogCapture log;
    connectAccount();
    // TickTick names no user: the callback carries none.
    EXPECT_TRUE(log.lines().contains("[TickTickAuth] Callback success - user: unknown"));
    EXPECT_TRUE(log.lines().contains("[TickTickAuth] OAuth successful for user: unknown"));
    EXPECT_EQ(manager.accounts().at(0).serviceUserId, "primary");
    QJsonObject task = tickTickTask("t1", "p1", "Pay rent", 0, 5);
    task["dueDate"] = "2024-03-04T17:30:00.000+0000";
    task["isAllDay"] = false;
    task["repeatFlag"] = "RRULE:FREQ=MONTHLY";
    task["content"] = "Call first";
    task["items"] = QJsonArray{
        QJsonObject{{"title", "a"}, {"status", 1}}, QJsonObject{{"title", "b"}, {"status", 1}},
        QJsonObject{{"title", "c"}, {"status", 0}}, QJsonObject{{"title", "d"}, {"status", 0}},
        QJsonObject{{"title", "e"}, {"status", 0}}};
    serve({task});

    const QList<Signal> signalList = await(source()->fetchSignals());
    ASSERT_EQ(signalList.size(), 1);
    const Signal& s = signalList.at(0);
    EXPECT_EQ(s.id(), "ticktick:primary:t1");
    EXPECT_EQ(s.title, "!!! Pay rent");
    EXPECT_EQ(s.snippet,
              "High - Home - Due: Mar 4, 2024, 9:30 AM - Recurring - Checklist: 2/5 | Call first");
    EXPECT_TRUE(s.requiresResponse);
    EXPECT_EQ(s.url, QUrl("https://ticktick.example/webapp/#p/p1/tasks/t1"));
    EXPECT_EQ(s.timestamp, QDateTime(QDate(2024, 3, 1), QTime(9, 0), QTimeZone::utc()));
    EXPECT_EQ(s.accountId, json::uuidString(manager.accounts().at(0).id));
    EXPECT_EQ(ticktick.requests().last().header("Authorization"),
              "Bearer " + provider.accessTokens().last().toUtf8());
}

TEST_F(TickTickSourceTest, DueTextsAreReadUnderEveryZone)
{
    connectAccount();
    struct Case
    {
        const char* zone;
        const char* due;
        bool allDay;
        const char* taskZone;
        const char* snippet;
        bool dueToday;
    };
    // Now is 1 March 10:00 in Los Angeles, 19:00 in Berlin, 2 March 03:00 in Tokyo. An
    // all-day date is the midnight that starts the day in the task's own zone.
    const Case cases[] = {
        {"America/Los_Angeles", "2024-03-02T02:00:00+0000", false, "America/Los_Angeles",
         "Due: Mar 1, 2024, 6:00 PM", true},
        {"Asia/Tokyo", "2024-03-02T02:00:00+0000", false, "America/Los_Angeles",
         "Due: Mar 2, 2024, 11:00 AM", true},
        {"America/Los_Angeles", "2024-03-05", true, "America/Los_Angeles", "Due: Mar 5, 2024",
         false},
        {"Asia/Tokyo", "2024-03-05", true, "America/Los_Angeles", "Due: Mar 5, 2024", false},
        {"Europe/Berlin", "2024-03-01T15:00:00.000+0000", true, "Asia/Tokyo", "Due: Mar 2, 2024",
         false},
        {"Europe/Berlin", "2024-03-01T15:00:00.000+0000", false, "Asia/Tokyo",
         "Due: Mar 1, 2024, 4:00 PM", true},
        {"Asia/Tokyo", "2024-03-01T08:00:00.000+0000", true, "America/Los_Angeles",
         "Due: Mar 1, 2024", true},
    };
    for (const Case& c : cases) {
        clock.setTimeZone(QTimeZone(c.zone));
        QJsonObject task = tickTickTask("t1", "elsewhere", "x");
        task["dueDate"] = c.due;
        task["isAllDay"] = c.allDay;
        task["timeZone"] = c.taskZone;
        const Signal s = source()->makeSignal(TickTickTask::fromJson(task));
        EXPECT_EQ(s.snippet, c.snippet) << c.zone << " " << c.due << " " << c.taskZone;
        EXPECT_EQ(s.requiresResponse, c.dueToday) << c.zone << " " << c.due << " " << c.taskZone;
    }
    clock.setTimeZone(QTimeZone("Europe/Berlin"));
    QJsonObject task = tickTickTask("t1", "elsewhere", "x");
    task["dueDate"] = "2024-03-04T17:30:00.000+0000";
    EXPECT_EQ(source(QLocale(QLocale::German, QLocale::Germany))
                  ->makeSignal(TickTickTask::fromJson(task))
                  .snippet,
              "Due: 4. März 2024, 18:30");
}

TEST_F(TickTickSourceTest, ARefusedTokenKeepsTheStaleCache)
{
    connectAccount();
    serve({tickTickTask("t1", "p1", "a"), tickTickTask("t2", "p1", "b")});
    EXPECT_EQ(await(source()->fetchSignals()).size(), 2);
    clock.advance(300);
    ticktick.on("GET", kBase + "/project/p1/data", FakeAnswer::text("", 401));
    auto refused = source();
    EXPECT_EQ(await(refused->fetchSignals()).size(), 2);
    EXPECT_EQ(refused->syncStatus(), SyncStatus::needsReauth());
    defaults.remove(TickTickAuthManager::cacheKey("primary"));
    const auto thrown = failureOf<SignalSourceError>(source()->fetchSignals());
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->kind(), SignalSourceError::Kind::authExpired);
}
