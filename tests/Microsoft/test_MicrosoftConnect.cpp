// The connect flow of the generic connection manager, configured for Microsoft, through
// ovra-server's real OAuth function with Microsoft played on loopback and the test playing the
// browser: success, denial, time-out and overlapping connects.
#include "Await.h"
#include "Clock.h"
#include "FakeBrowser.h"
#include "FakeOAuthProvider.h"
#include "HttpClient.h"
#include "LogCapture.h"
#include "MicrosoftAuthManager.h"
#include "NotificationCenter.h"
#include "OAuthError.h"
#include "ServerFixture.h"
#include "SignedInUser.h"
#include "UserDefaults.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class MicrosoftConnectTest : public ::testing::Test
{
protected:
    MicrosoftConnectTest()
    {
        microsoft.account() = {QStringLiteral("ms-ada"),
                               QStringLiteral("Ada Lovelace"),
                               QStringLiteral("ada@contoso.com"),
                               {},
                               {}};
        microsoft.registerServer(server.baseUrl());
        manager.connections().setCallbackTimeout(std::chrono::seconds(3));
    }

    /// Waits for the manager to open `count` sign-in pages and walks the browser through the
    /// newest one; hands the callback it ends at to the manager, as the URL router does.
    void browse(int count = 1)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() >= count; }));
        const QUrl back = browser.open(opened.at(count - 1));
        ASSERT_EQ(back.scheme(), "ovra") << back.toString().toStdString();
        ASSERT_EQ(back.host(), "microsoft");
        manager.handleCallback(back);
    }

    FakeOAuthProvider microsoft{QStringLiteral("microsoft")};
    ServerFixture server{ServerFixture::Options{
        .configure = [this](auto& options) { microsoft.configure(options); }}};
    SignedInUser user{server, QStringLiteral("ann@example.com")};
    QNetworkAccessManager network;
    HttpClient http{&network};
    UserDefaults defaults{QStringLiteral(":memory:")};
    NotificationCenter center;
    FakeBrowser browser;
    QList<QUrl> opened;
    MicrosoftAuthManager manager{
        *user.manager, http, defaults, center, Clock::system(), [this](const QUrl& url) {
            opened.append(url);
            return true;
        }};
};

} // namespace

TEST_F(MicrosoftConnectTest, ConnectsThroughTheBackEndsFunction)
{
    const LogCapture log;
    QSignalSpy posted(&center, &NotificationCenter::posted);
    auto connect = manager.connect(QStringLiteral("teams"));
    EXPECT_EQ(manager.state(), ConnectionState::connecting());
    browse();
    EXPECT_TRUE(await(connect));

    ASSERT_EQ(manager.accounts().size(), 1);
    EXPECT_EQ(manager.accounts().at(0).serviceUserId, "ms-ada");
    EXPECT_EQ(manager.state(), ConnectionState::connected(1));
    ASSERT_FALSE(posted.isEmpty());
    EXPECT_EQ(posted.last()[0].toString(), "microsoftAuthDidConnect");
    EXPECT_EQ(posted.last()[1].toString(), "ms-ada");
    // Neither the callback's query, nor the start-url answer, nor the user's address.
    for (const char* fragment :
         {"status=", "microsoft_user_id", "auth_url", "ada@contoso.com", "Ada Lovelace"})
        EXPECT_FALSE(log.contains(QString::fromLatin1(fragment))) << fragment;
}

TEST_F(MicrosoftConnectTest, ADenialEndsInTheErrorState)
{
    microsoft.denyNext();
    auto connect = manager.connect(QStringLiteral("outlook"));
    browse();
    EXPECT_FALSE(await(connect));
    EXPECT_EQ(manager.state().kind, ConnectionState::Kind::error);
    EXPECT_TRUE(manager.state().message.startsWith("Authorization denied: "))
        << manager.state().message.toStdString();
    EXPECT_TRUE(manager.accounts().isEmpty());
}

TEST_F(MicrosoftConnectTest, NoCallbackTimesOutAndALateOneIsDropped)
{
    manager.connections().setCallbackTimeout(std::chrono::milliseconds(300));
    EXPECT_FALSE(await(manager.connect(QStringLiteral("outlook"))));
    EXPECT_EQ(manager.state(), ConnectionState::error("Authentication timed out"));
    manager.handleCallback(QUrl("ovra://microsoft?status=success&microsoft_user_id=x"));
    EXPECT_EQ(manager.state(), ConnectionState::error("Authentication timed out"));
}

TEST_F(MicrosoftConnectTest, ASecondConnectEndsTheFirstAndKeepsItsOwnTime)
{
    // Each wait has 4 s; the second starts 2 s after the first, so that a busy machine has
    // seconds of slack between the first's limit and the second's.
    manager.connections().setCallbackTimeout(std::chrono::milliseconds(4000));
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    auto first = manager.connect(QStringLiteral("outlook"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sinceFirst.elapsed() >= 2000; }, 10000));
    auto second = manager.connect(QStringLiteral("teams"));
    // The first ends at once, leaving the state to the second.
    EXPECT_FALSE(await(first, std::chrono::milliseconds(2000)));
    EXPECT_EQ(manager.state(), ConnectionState::connecting());
    // The first wait's time limit passes: it must not end the second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sinceFirst.elapsed() >= 4500; }, 10000));
    EXPECT_EQ(manager.state(), ConnectionState::connecting());
    browse(2);
    EXPECT_TRUE(await(second));
    EXPECT_EQ(manager.state(), ConnectionState::connected(1));
}

TEST_F(MicrosoftConnectTest, NotSignedInSendsNothing)
{
    user.signOut();
    EXPECT_FALSE(await(manager.connect(QStringLiteral("outlook"))));
    EXPECT_EQ(manager.state(), ConnectionState::error("Not authenticated"));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(MicrosoftConnectTest, SignOutEndsTheWaitSoALateCallbackIsNotTheNextUsers)
{
    QSignalSpy posted(&center, &NotificationCenter::posted);
    auto connect = manager.connect(QStringLiteral("outlook"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }));
    user.signOut();
    EXPECT_FALSE(await(connect, std::chrono::milliseconds(1000)));
    manager.handleCallback(QUrl("ovra://microsoft?status=success&microsoft_user_id=ms-ada"));
    QTest::qWait(50);
    for (const QList<QVariant>& post : posted)
        EXPECT_NE(post[0].toString(), "microsoftAuthDidConnect");

    // Consent given after the sign-out: its hand-over finds no connect to claim it, so nothing
    // is saved, not even for the user who left.
    manager.handleCallback(browser.open(opened.first()));
    EXPECT_EQ(microsoft.exchanges(), 1);
    SignedInUser again(server, QStringLiteral("ann@example.com"), Clock::system(),
                       SignedInUser::Start::SignIn);
    EXPECT_TRUE(await(again.client().from("microsoft_connections").select().execute()).isEmpty());
}

TEST_F(MicrosoftConnectTest, AForgedCallbackEndsNoConnect)
{
    // The session's first load sets the state of its own; it is over before the connect.
    await(manager.connections().firstLoad());
    QSignalSpy posted(&center, &NotificationCenter::posted);
    auto connect = manager.connect(QStringLiteral("outlook"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }));
    for (const char* forged : {"ovra://microsoft?status=success&microsoft_user_id=x",
                               "ovra://microsoft?status=success&microsoft_user_id=x&state=",
                               "ovra://microsoft?status=error&reason=r&state=guessed"})
        manager.handleCallback(QUrl(QString::fromLatin1(forged)));
    QTest::qWait(50);
    EXPECT_EQ(manager.state(), ConnectionState::connecting());
    EXPECT_TRUE(posted.isEmpty());

    // The connect's own callback still completes it.
    browse();
    EXPECT_TRUE(await(connect));
    EXPECT_EQ(manager.state(), ConnectionState::connected(1));
}

TEST_F(MicrosoftConnectTest, AFailedReloadAfterSuccessDoesNotLeaveConnecting)
{
    // A row the list cannot read makes the reload after the callback fail.
    await(user.client()
              .from("microsoft_connections")
              .insert(QJsonObject{{"user_id", user.id()},
                                  {"microsoft_user_id", "broken"},
                                  {"metadata", QJsonArray{"not", "an", "object"}}})
              .execute());
    auto connect = manager.connect(QStringLiteral("outlook"));
    browse();
    EXPECT_TRUE(await(connect));
    EXPECT_NE(manager.state(), ConnectionState::connecting());
}
