// Linear connected through ovra-server's real OAuth function (Linear played on loopback, the
// test playing the browser), then its issues as signals: the mapping, when an issue needs an
// answer, due days on the user's calendar, and a refused token kept refused; and its row in the
// accounts list.
#include "Await.h"
#include "Clock.h"
#include "ConnectionAccountsProvider.h"
#include "FakeBrowser.h"
#include "FakeOAuthProvider.h"
#include "HttpClient.h"
#include "HttpFake.h"
#include "Json.h"
#include "LinearAuthManager.h"
#include "LinearFixtures.h"
#include "LinearIssue.h"
#include "LinearSource.h"
#include "LogCapture.h"
#include "NotificationCenter.h"
#include "ServerFixture.h"
#include "SignalSourceError.h"
#include "SignedInUser.h"
#include "UserDefaults.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class LinearSourceTest : public ::testing::Test
{
protected:
    LinearSourceTest()
    {
        provider.account() = {QStringLiteral("user-ada"), QStringLiteral("Ada Lovelace"),
                              QStringLiteral("ada@acme.example"), QStringLiteral("org-acme"),
                              QStringLiteral("Acme")};
        provider.registerServer(server.baseUrl());
        manager.connections().setCallbackTimeout(std::chrono::seconds(5));
    }

    /// Connects the organization as the user would.
    void connectOrganization()
    {
        auto connect = manager.connect();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }));
        const QUrl back = browser.open(opened.last());
        ASSERT_EQ(back.host(), "linear");
        manager.handleCallback(back);
        ASSERT_TRUE(await(connect));
        ASSERT_EQ(manager.organizations().size(), 1);
    }

    void serve(const QJsonArray& assigned, int status = 200)
    {
        linear.on("POST", "/graphql", [=](const RecordedRequest& r) {
            if (QJsonDocument::fromJson(r.body).object().value("query").toString().startsWith(
                    "query MyIssues"))
                return FakeAnswer::text(myIssuesReply(assigned), status);
            return FakeAnswer::text(involvedIssuesReply("user-ada", {}), status);
        });
    }

    std::shared_ptr<LinearSource> source(QLocale locale = QLocale(QLocale::English))
    {
        auto s = std::make_shared<LinearSource>(manager.organizations().at(0), manager, defaults,
                                                clock, locale);
        s->loadCache();
        return s;
    }

    FakeOAuthProvider provider{QStringLiteral("linear")};
    ServerFixture server{ServerFixture::Options{
        .configure = [this](auto& options) { provider.configure(options); }}};
    SignedInUser user{server, QStringLiteral("ann@example.com")};
    HttpFake linear;
    QNetworkAccessManager network;
    HttpClient http{&network};
    UserDefaults defaults{QStringLiteral(":memory:")};
    NotificationCenter center;
    FakeBrowser browser;
    QList<QUrl> opened;
    // 2024-03-01 12:00 UTC.
    ManualClock clock{QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc()),
                      QTimeZone("America/Los_Angeles")};
    LinearAuthManager manager{*user.manager,
                              http,
                              defaults,
                              center,
                              clock,
                              [this](const QUrl& url) {
                                  opened.append(url);
                                  return true;
                              },
                              linear.url("/graphql")};
};

} // namespace

TEST_F(LinearSourceTest, ConnectsAndMapsIssuesToSignals)
{
    QSignalSpy posted(&center, &NotificationCenter::posted);
    connectOrganization();
    ASSERT_EQ(manager.organizations().size(), 1);
    EXPECT_EQ(manager.organizations().at(0).linearOrganizationId, "org-acme");
    ASSERT_FALSE(posted.isEmpty());
    EXPECT_EQ(posted.last()[0].toString(), "linearAuthDidConnect");
    EXPECT_EQ(posted.last()[1].toString(), "org-acme");

    QJsonObject issue = linearIssue("12", "Fix login", 2);
    issue["state"] = QJsonObject{{"id", "s1"}, {"name", "In Progress"}, {"type", "started"}};
    issue["priorityLabel"] = "High";
    issue["project"] = QJsonObject{{"id", "p1"}, {"name", "Auth"}};
    issue["description"] = "Steps to reproduce";
    issue["creator"] = QJsonObject{{"id", "u1"}, {"name", "Bea"}, {"email", QJsonValue::Null}};
    issue["assignee"] = QJsonObject{{"id", "u1"}, {"name", "Bea"}, {"email", QJsonValue::Null}};
    serve({issue});

    const QList<Signal> signalList = await(source()->fetchSignals());
    ASSERT_EQ(signalList.size(), 1);
    const Signal& s = signalList.at(0);
    EXPECT_EQ(s.id(), "linear:org-acme:12");
    EXPECT_EQ(s.title, "[ENG-12] Fix login");
    EXPECT_EQ(s.snippet, "In Progress \u2022 High \u2022 Auth | Steps to reproduce");
    EXPECT_TRUE(s.requiresResponse);
    EXPECT_EQ(s.participants, QStringList{"Bea"});
    EXPECT_EQ(s.sourceThreadId, "team-1");
    EXPECT_EQ(s.accountId, json::uuidString(manager.organizations().at(0).id));
    EXPECT_EQ(s.accountEmail, "Acme");
    EXPECT_EQ(linear.requests().last().header("Authorization"),
              "Bearer " + provider.accessTokens().last().toUtf8());
}

TEST_F(LinearSourceTest, TheAccountsListNamesTheOrganizationNotItsUser)
{
    connectOrganization();
    const ConnectionAccountsProvider accounts(manager);
    const QList<ProviderAccount> rows = accounts.accounts();
    ASSERT_EQ(rows.size(), 1);
    const LinearOrganization& organization = manager.organizations().at(0);
    EXPECT_EQ(rows.at(0).id, organization.id);
    EXPECT_EQ(rows.at(0).name, "Acme");
    EXPECT_TRUE(rows.at(0).connectedAt.isValid());
    EXPECT_EQ(rows.at(0).connectedAt, organization.createdAt);
    EXPECT_FALSE(rows.at(0).detail);
    EXPECT_FALSE(rows.at(0).status);
}

TEST_F(LinearSourceTest, WhenAnIssueNeedsAnAnswer)
{
    connectOrganization();
    auto s = source();
    struct Case
    {
        const char* name;
        int priority;
        QJsonValue due;
        bool expected;
    };
    const Case cases[] = {
        {"no priority, no due", 0, QJsonValue::Null, false},
        {"urgent", 1, QJsonValue::Null, true},
        {"high", 2, QJsonValue::Null, true},
        {"medium, due in ten days", 3, "2024-03-11", false},
        {"low, due in six days", 4, "2024-03-07", true},
        {"medium, overdue", 3, "2024-02-20", true},
    };
    for (const Case& c : cases) {
        const LinearIssue issue = LinearIssue::fromJson(linearIssue("1", "x", c.priority, c.due));
        EXPECT_EQ(s->makeSignal(issue).requiresResponse, c.expected) << c.name;
    }
}

TEST_F(LinearSourceTest, ADueDayIsTheUsersCalendarDayInEveryZone)
{
    connectOrganization();
    for (const char* zone : {"America/Los_Angeles", "Asia/Tokyo"}) {
        clock.setTimeZone(QTimeZone(zone));
        const Signal s =
            source()->makeSignal(LinearIssue::fromJson(linearIssue("1", "x", 3, "2024-03-05")));
        EXPECT_EQ(s.snippet, "Due: Mar 5, 2024") << zone;
        ASSERT_TRUE(s.deadlineDate) << zone;
        EXPECT_EQ(s.deadlineDate->toTimeZone(QTimeZone(zone)).date(), QDate(2024, 3, 5)) << zone;
        EXPECT_EQ(s.deadlineDate->toTimeZone(QTimeZone(zone)).time(), QTime(0, 0)) << zone;
    }
    const Signal german =
        source(QLocale(QLocale::German, QLocale::Germany))
            ->makeSignal(LinearIssue::fromJson(linearIssue("1", "x", 3, "2024-03-05")));
    EXPECT_EQ(german.snippet, "Due: 5. März 2024");
}

TEST_F(LinearSourceTest, ARefusedTokenAnswersTheStaleCacheAndIsNotSentAgain)
{
    connectOrganization();
    serve({linearIssue("1", "a"), linearIssue("2", "b")});
    await(source()->fetchSignals());
    clock.advance(300);

    const LogCapture log;
    serve({}, 401);
    auto refused = source();
    EXPECT_EQ(await(refused->fetchSignals()).size(), 2);
    EXPECT_EQ(refused->syncStatus(), SyncStatus::needsReauth());
    const qsizetype sent = linear.requests().size();
    defaults.remove(LinearAuthManager::cacheKey("org-acme"));
    const auto thrown = failureOf<SignalSourceError>(source()->fetchSignals());
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->kind(), SignalSourceError::Kind::authExpired);
    EXPECT_EQ(linear.requests().size(), sent) << "the refused token went out again";
}
