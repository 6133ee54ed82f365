// Connecting a Todoist account through ovra-server's real OAuth function, Todoist played on
// loopback and the test playing the browser: the row, the list, the notification, and the
// token the source then sends.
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
#include "SignedInUser.h"
#include "TodoistAuthManager.h"
#include "TodoistFixtures.h"
#include "TodoistSource.h"
#include "UserDefaults.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class TodoistConnectTest : public ::testing::Test
{
protected:
    TodoistConnectTest()
    {
        provider.account() = {QStringLiteral("2671355"),
                              QStringLiteral("Ada Lovelace"),
                              QStringLiteral("ada@example.com"),
                              {},
                              {}};
        provider.registerServer(server.baseUrl());
        manager.connections().setCallbackTimeout(std::chrono::seconds(5));
    }

    void browse()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }));
        const QUrl back = browser.open(opened.last());
        ASSERT_EQ(back.scheme(), "ovra") << back.toString().toStdString();
        ASSERT_EQ(back.host(), "todoist");
        manager.handleCallback(back);
    }

    FakeOAuthProvider provider{QStringLiteral("todoist")};
    ServerFixture server{ServerFixture::Options{
        .configure = [this](auto& options) { provider.configure(options); }}};
    SignedInUser user{server, QStringLiteral("ann@example.com")};
    HttpFake todoist;
    QNetworkAccessManager network;
    HttpClient http{&network};
    UserDefaults defaults{QStringLiteral(":memory:")};
    NotificationCenter center;
    FakeBrowser browser;
    QList<QUrl> opened;
    TodoistAuthManager manager{*user.manager,
                               http,
                               defaults,
                               center,
                               Clock::system(),
                               [this](const QUrl& url) {
                                   opened.append(url);
                                   return true;
                               },
                               todoist.url("/rest/v2")};
};

} // namespace

TEST_F(TodoistConnectTest, ConnectsAnAccountAndSyncsWithTheStoredToken)
{
    const LogCapture log;
    QSignalSpy posted(&center, &NotificationCenter::posted);
    auto connect = manager.connect();
    EXPECT_EQ(manager.state(), ConnectionState::connecting());
    browse();
    EXPECT_TRUE(await(connect));

    ASSERT_EQ(manager.accounts().size(), 1);
    const TodoistAccount account = manager.accounts().at(0);
    EXPECT_EQ(account.serviceUserId, "2671355");
    EXPECT_EQ(account.label(), "Ada Lovelace");
    EXPECT_EQ(manager.state(), ConnectionState::connected(1));
    ASSERT_FALSE(posted.isEmpty());
    EXPECT_EQ(posted.last()[0].toString(), "todoistAuthDidConnect");
    EXPECT_EQ(posted.last()[1].toString().toUpper(), json::uuidString(account.id));
    for (const char* fragment : {"status=", "auth_url", "Ada Lovelace", "code="})
        EXPECT_FALSE(log.contains(QString::fromLatin1(fragment))) << fragment;
    const QString name = redact::text(QStringLiteral("Ada Lovelace"));
    EXPECT_TRUE(log.lines().contains("[TodoistAuth] Callback success - user: " + name));
    EXPECT_TRUE(log.lines().contains("[TodoistAuth] OAuth successful for user: " + name));

    todoist.on("GET", "/rest/v2/projects", FakeAnswer::text("[]"));
    todoist.on("GET", "/rest/v2/tasks", FakeAnswer::text(jsonArray({todoistTask("1", "a")})));
    auto source = std::make_shared<TodoistSource>(account, manager, defaults, Clock::system());
    EXPECT_EQ(await(source->fetchSignals()).size(), 1);
    EXPECT_EQ(todoist.requests().last().header("Authorization"),
              "Bearer " + provider.accessTokens().last().toUtf8());
}

TEST_F(TodoistConnectTest, ADenialEndsInTheErrorState)
{
    provider.denyNext();
    auto connect = manager.connect();
    browse();
    EXPECT_FALSE(await(connect));
    EXPECT_EQ(manager.state().kind, ConnectionState::Kind::error);
    EXPECT_TRUE(manager.accounts().isEmpty());
}
