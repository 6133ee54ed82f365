// Connecting a Notion workspace through ovra-server's real OAuth function, Notion played on
// loopback and the test playing the browser; the row it stores, the list, the notification,
// and completing a page with the stored token.
#include "Await.h"
#include "Clock.h"
#include "FakeBrowser.h"
#include "FakeOAuthProvider.h"
#include "HttpClient.h"
#include "HttpFake.h"
#include "LogCapture.h"
#include "NotificationCenter.h"
#include "NotionAuthManager.h"
#include "NotionFixtures.h"
#include "NotionTaskCompleter.h"
#include "ServerFixture.h"
#include "SignedInUser.h"
#include "UserDefaults.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class NotionConnectTest : public ::testing::Test
{
protected:
    NotionConnectTest()
    {
        provider.account() = {QStringLiteral("user-ada"), QStringLiteral("Ada Lovelace"),
                              QStringLiteral("ada@acme.example"), QStringLiteral("ws-acme"),
                              QStringLiteral("Acme Inc")};
        provider.registerServer(server.baseUrl());
        manager.connections().setCallbackTimeout(std::chrono::seconds(5));
    }

    void browse()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }));
        const QUrl back = browser.open(opened.last());
        ASSERT_EQ(back.scheme(), "ovra") << back.toString().toStdString();
        ASSERT_EQ(back.host(), "notion");
        manager.handleCallback(back);
    }

    FakeOAuthProvider provider{QStringLiteral("notion")};
    ServerFixture server{ServerFixture::Options{
        .configure = [this](auto& options) { provider.configure(options); }}};
    SignedInUser user{server, QStringLiteral("ann@example.com")};
    HttpFake notion;
    QNetworkAccessManager network;
    HttpClient http{&network};
    UserDefaults defaults{QStringLiteral(":memory:")};
    NotificationCenter center;
    FakeBrowser browser;
    QList<QUrl> opened;
    NotionAuthManager manager{*user.manager,
                              http,
                              defaults,
                              center,
                              Clock::system(),
                              [this](const QUrl& url) {
                                  opened.append(url);
                                  return true;
                              },
                              notion.url("/v1")};
};

} // namespace

TEST_F(NotionConnectTest, ConnectsAWorkspaceAndCompletesItsPagesWithTheStoredToken)
{
    const LogCapture log;
    QSignalSpy posted(&center, &NotificationCenter::posted);
    auto connect = manager.connect();
    EXPECT_EQ(manager.state(), ConnectionState::connecting());
    browse();
    EXPECT_TRUE(await(connect));

    ASSERT_EQ(manager.workspaces().size(), 1);
    const NotionWorkspace workspace = manager.workspaces().at(0);
    EXPECT_EQ(workspace.notionWorkspaceId, "ws-acme");
    EXPECT_EQ(workspace.label(), "Acme Inc");
    EXPECT_EQ(manager.state(), ConnectionState::connected(1));
    ASSERT_FALSE(posted.isEmpty());
    EXPECT_EQ(posted.last()[0].toString(), "notionAuthDidConnect");
    EXPECT_EQ(posted.last()[1].toString(), "ws-acme");
    for (const char* fragment : {"status=", "auth_url", "Acme Inc", "code="})
        EXPECT_FALSE(log.contains(QString::fromLatin1(fragment))) << fragment;

    // The token the provider issued is the one Notion sees.
    const QString page = notionId(8);
    notion.on("GET", "/v1/pages/" + page,
              FakeAnswer::json(QJsonDocument(ovra::test::page(
                  page, {{"Done", QJsonObject{{"type", "checkbox"}, {"checkbox", false}}}}))));
    notion.on("PATCH", "/v1/pages/" + page, FakeAnswer::json(QJsonDocument(QJsonObject{})));
    NotionTaskCompleter completer(manager);
    Signal item;
    item.sourceId = page;
    item.accountId = json::uuidString(workspace.id);
    EXPECT_TRUE(await(completer.completeTask(item)));
    EXPECT_EQ(notion.requests("PATCH", "/v1/pages/" + page).at(0).header("Authorization"),
              "Bearer " + provider.accessTokens().last().toUtf8());

    // A failed update and an item that names no workspace are not reported as done.
    notion.on("PATCH", "/v1/pages/" + page, FakeAnswer::text("", 500));
    EXPECT_FALSE(await(completer.completeTask(item)));
    item.accountId = QStringLiteral("ws-acme");
    EXPECT_FALSE(await(completer.completeTask(item)));
}

TEST_F(NotionConnectTest, ADenialEndsInTheErrorState)
{
    provider.denyNext();
    auto connect = manager.connect();
    browse();
    EXPECT_FALSE(await(connect));
    EXPECT_EQ(manager.state().kind, ConnectionState::Kind::error);
    EXPECT_TRUE(manager.workspaces().isEmpty());
}
