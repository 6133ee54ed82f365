// The connect flow's side of the providers' back-end functions, played by a fake back end:
// every start-url reply the functions can give, for each provider, and the callback rules.
#include "Await.h"
#include "BackendKit.h"
#include "ConnectionCallbackResult.h"
#include "ConnectionManager.h"
#include "HttpFake.h"
#include "MicrosoftAuthManager.h"
#include "NotificationCenter.h"
#include "NotionAuthManager.h"
#include "UserDefaults.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

const QString kUserId = QStringLiteral("7b0c9a52-3f7e-4a55-9a77-0c6f7e8d9a10");

/// A provider as one connection manager is configured for it.
ConnectionProvider providerNamed(const QString& name, UserDefaults& defaults)
{
    if (name == QLatin1String("microsoft"))
        return MicrosoftAuthManager::provider(defaults);
    if (name == QLatin1String("notion"))
        return NotionAuthManager::provider(defaults);
    // The providers still to come share the generic flow; only their names differ.
    ConnectionProvider p;
    p.component = name + QStringLiteral("Auth");
    p.table = name + QStringLiteral("_connections");
    p.listColumns = QStringLiteral("id");
    p.function = name + QStringLiteral("-oauth");
    p.callbackHost = name;
    p.callbackIdKey = QStringLiteral("id");
    p.callbackNameKey = QStringLiteral("name");
    p.serviceName = name;
    p.connectNotification = name + QStringLiteral("AuthDidConnect");
    p.disconnectNotification = name + QStringLiteral("AuthDidDisconnect");
    return p;
}

/// The auth service's answer to a sign-in or refresh: a session with `accessToken`.
FakeAnswer sessionAnswer(const QString& accessToken)
{
    return FakeAnswer::json(QJsonDocument(
        QJsonObject{{"access_token", accessToken},
                    {"refresh_token", accessToken + "-refresh"},
                    {"token_type", "bearer"},
                    {"expires_in", 3600},
                    {"user", QJsonObject{{"id", kUserId}, {"email", "ann@example.com"}}}}));
}

class StartUrlTest : public ::testing::TestWithParam<const char*>
{
protected:
    StartUrlTest()
    {
        backend.on("POST", "/auth/v1/token", sessionAnswer("user-access"));
        backend.on("GET", "/rest/v1/*", FakeAnswer::json(QJsonDocument(QJsonArray{})));
        backend.setDefaultAnswer(FakeAnswer::json(QJsonDocument(QJsonArray{}), 201));
        await(supabase->signIn(QStringLiteral("ann@example.com"), QStringLiteral("pw")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return supabase->isAuthenticated(); }));
        // The sign-in starts a load of the rows; let it settle so it cannot overwrite a case's
        // state.
        await(manager.firstLoad());
        manager.setCallbackTimeout(std::chrono::milliseconds(1500));
    }

    QString name() const { return QString::fromLatin1(GetParam()); }
    QString startPath() const { return "/functions/v1/" + name() + "-oauth/start-url"; }
    /// The back end starts each connect with the state "s".
    void startsWithState()
    {
        backend.on("GET", startPath(),
                   FakeAnswer::json(
                       QJsonDocument(QJsonObject{{"ok", true},
                                                 {"auth_url", "https://provider.example/authorize"},
                                                 {"state", "s"},
                                                 {"expires_at", "2030-01-01T00:00:00Z"}})));
    }

    HttpFake backend;
    BackendKit kit;
    std::unique_ptr<SupabaseManager> supabase = kit.manager(backend.baseUrl(), "anon-key");
    UserDefaults defaults{QStringLiteral(":memory:")};
    NotificationCenter center;
    QList<QUrl> opened;
    ConnectionManager manager{providerNamed(name(), defaults),
                              *supabase,
                              kit.http,
                              defaults,
                              center,
                              Clock::system(),
                              [this](const QUrl& url) {
                                  opened.append(url);
                                  return true;
                              }};
};

} // namespace

TEST_P(StartUrlTest, EveryReplyThatIsNotAnAuthorizationUrlEndsTheConnect)
{
    const QJsonObject good{{"ok", true},
                           {"auth_url", "https://provider.example/authorize?x=1"},
                           {"state", "s"},
                           {"expires_at", "2030-01-01T00:00:00Z"}};
    const auto without = [&](const char* key) {
        QJsonObject o = good;
        o.remove(QString::fromLatin1(key));
        return FakeAnswer::json(QJsonDocument(o));
    };
    QJsonObject refused = good;
    refused.insert("ok", false);
    const struct
    {
        const char* name;
        FakeAnswer answer;
        QString message;
        // A refused user token is renewed and the call made once more: the refusal then stands.
        int times = 1;
    } cases[] = {
        {"401", FakeAnswer::text("", 401), "Not authenticated", 2},
        {"429", FakeAnswer::text("", 429), "Rate limited"},
        {"500 with a JSON error",
         FakeAnswer::json(QJsonDocument(QJsonObject{{"error", "boom"}}), 500), "boom"},
        {"500 without JSON", FakeAnswer::text("<html>down</html>", 500), "HTTP 500"},
        {"201", FakeAnswer{201, QJsonDocument(good).toJson(), {}, {}}, "HTTP 201"},
        {"ok false", FakeAnswer::json(QJsonDocument(refused)), {}},
        {"no auth_url", without("auth_url"), {}},
        {"no state", without("state"), {}},
        {"no ok", without("ok"), {}},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < c.times; ++i)
            backend.enqueue("GET", startPath(), c.answer);
        EXPECT_FALSE(await(manager.connect())) << c.name;
        EXPECT_EQ(manager.state().kind, ConnectionState::Kind::error) << c.name;
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(manager.state().message.contains(c.message))
                << c.name << ": " << manager.state().message.toStdString();
        }
    }
    EXPECT_TRUE(opened.isEmpty()) << "a browser was opened";
    const RecordedRequest request = backend.requests("GET", startPath()).at(0);
    EXPECT_EQ(request.header("x-user-token"), "user-access");
    EXPECT_EQ(request.header("apikey"), "anon-key");
}

// The functions refuse the user's token (the session was renewed elsewhere): the token is
// renewed once and the authorization URL asked for again with it, and the connect goes on.
TEST_P(StartUrlTest, ARefusedUserTokenIsRenewedOnceForTheAuthorizationUrl)
{
    startsWithState();
    const QJsonObject signIn{{"error", "Sign in to Ovra to connect " + name() + '.'}};
    backend.enqueue("GET", startPath(), FakeAnswer::json(QJsonDocument(signIn), 401));
    backend.enqueue("POST", "/auth/v1/token", sessionAnswer("renewed-access"));
    auto connect = manager.connect();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !opened.isEmpty() || manager.state().kind == ConnectionState::Kind::error; }));
    ASSERT_EQ(opened.size(), 1) << manager.state().message.toStdString();
    manager.handleCallback(
        QUrl("ovra://" + manager.provider().callbackHost + "?status=error&details=d&state=s"));
    EXPECT_FALSE(await(connect));
    const QList<RecordedRequest> asked = backend.requests("GET", startPath());
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].header("x-user-token"), "user-access");
    EXPECT_EQ(asked[1].header("x-user-token"), "renewed-access");
}

// What the screens are told of a connect that ended without connecting: a back end without
// the service's client names the setting that offers it, another failure gives its own text,
// and a connect a later one called off gives nothing.
TEST_P(StartUrlTest, AFailedConnectKeepsWhyForTheScreens)
{
    const QJsonObject notOffered{{"error", "The function is not available on the local back end."}};
    backend.enqueue("GET", startPath(), FakeAnswer::json(QJsonDocument(notOffered), 501));
    EXPECT_FALSE(await(manager.connect()));
    EXPECT_EQ(manager.lastFailure(),
              (ConnectFailure{true, "OVRA_SERVER_" + name().toUpper() + "_CLIENT_ID"}));

    backend.enqueue("GET", startPath(),
                    FakeAnswer::json(QJsonDocument(QJsonObject{{"error", "boom"}}), 500));
    EXPECT_FALSE(await(manager.connect()));
    EXPECT_EQ(manager.lastFailure(), (ConnectFailure{false, "Token exchange failed: boom"}));

    startsWithState();
    auto first = manager.connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }));
    auto second = manager.connect();
    EXPECT_FALSE(await(first));
    EXPECT_EQ(manager.lastFailure(), std::nullopt) << "a connect called off";
    EXPECT_FALSE(await(second));
    EXPECT_EQ(manager.lastFailure(), (ConnectFailure{false, "Authentication timed out"}));
}

TEST_P(StartUrlTest, ACallbackWithoutAKeyBringsOnlyAFailure)
{
    startsWithState();
    const QString base = "ovra://" + manager.provider().callbackHost;
    const struct
    {
        const char* name;
        QString query;
        QString message;
    } cases[] = {
        // A success comes as a key to claim; one in the address alone is nobody's hand-over.
        {"a success without a key", "?status=success", "Invalid response from server"},
        {"a status differing in case", "?status=Success", "Unknown error"},
        {"no status", "?details=", "Unknown error"},
        {"details before reason", "?status=error&reason=r&details=d", "d"},
        {"the first item counts", "?status=error&reason=r&status=success", "r"},
    };
    for (const auto& c : cases) {
        auto connect = manager.connect();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); })) << c.name;
        opened.clear();
        manager.handleCallback(QUrl(base + c.query + "&state=s"));
        EXPECT_FALSE(await(connect)) << c.name;
        EXPECT_TRUE(manager.state().message.endsWith(c.message))
            << c.name << ": " << manager.state().message.toStdString();
    }
}

// A callback that brings a session key: the claim of that key with the user's own token decides
// the connect, and the items of its callback are what the screens read.
TEST_P(StartUrlTest, TheClaimOfTheCallbacksKeyDecidesTheConnect)
{
    startsWithState();
    const QString claimPath = "/functions/v1/" + name() + "-oauth/claim";
    const ConnectionProvider& provider = manager.provider();
    const auto claimed = [](const QJsonObject& callback) {
        return FakeAnswer::json(QJsonDocument(QJsonObject{{"ok", true}, {"callback", callback}}));
    };
    const QString used =
        "The session key is unknown, used or expired. Connect " + name() + " again.";
    const struct
    {
        const char* name;
        FakeAnswer answer;
        bool connected;
        QString message;
        // A refused user token is renewed and the key claimed once more: the refusal then stands.
        int times = 1;
    } cases[] = {
        {"claimed",
         claimed({{"status", "success"},
                  {provider.callbackIdKey, "row-7"},
                  {provider.callbackNameKey, "Acme"}}),
         true,
         {}},
        {"an error in the callback", claimed({{"status", "error"}, {"details", "d"}}), false,
         "Authorization denied: d"},
        {"a used key", FakeAnswer::json(QJsonDocument(QJsonObject{{"ok", false}, {"error", used}})),
         false, "Token exchange failed: " + used},
        {"no user at the back end",
         FakeAnswer::json(QJsonDocument(QJsonObject{{"error", "Sign in to Ovra to connect."}}),
                          401),
         false, "Token exchange failed: Sign in to Ovra to connect.", 2},
        {"not saved",
         FakeAnswer::json(QJsonDocument(QJsonObject{
                              {"ok", false}, {"error", "The connection could not be saved."}}),
                          500),
         false, "Token exchange failed: The connection could not be saved."},
        {"no JSON", FakeAnswer::text("<html>down</html>", 502), false,
         "Token exchange failed: HTTP 502"},
        {"no callback", FakeAnswer::json(QJsonDocument(QJsonObject{{"ok", true}})), false,
         "Invalid response from server"},
    };
    QSignalSpy posted(&center, &NotificationCenter::posted);
    int n = 0;
    QStringList keys; // as each claim should bring one
    for (const auto& c : cases) {
        const QString key = "key-" + QString::number(n++);
        for (int i = 0; i < c.times; ++i) {
            backend.enqueue("POST", claimPath, c.answer);
            keys.append(key);
        }
        auto connect = manager.connect();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); })) << c.name;
        opened.clear();
        manager.handleCallback(
            QUrl("ovra://" + provider.callbackHost + "?session=" + key + "&state=s"));
        EXPECT_EQ(await(connect), c.connected) << c.name;
        if (c.connected) {
            ASSERT_FALSE(posted.isEmpty()) << c.name;
            EXPECT_EQ(posted.last()[0].toString(), provider.connectNotification);
            EXPECT_EQ(posted.last()[1].toString(), "row-7");
        } else {
            EXPECT_EQ(manager.state().message.toStdString(), c.message.toStdString()) << c.name;
        }
    }
    // Each key claimed once (twice where the user's token was refused), by POST, with the
    // user's own token and no body.
    const QList<RecordedRequest> claims = backend.requests("POST", claimPath);
    ASSERT_EQ(claims.size(), keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(claims[i].query.queryItemValue("session"), keys[i]);
        EXPECT_EQ(claims[i].header("x-user-token"), "user-access");
        EXPECT_EQ(claims[i].header("apikey"), "anon-key");
        EXPECT_TRUE(claims[i].body.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Providers, StartUrlTest,
                         ::testing::Values("microsoft", "notion", "linear", "todoist", "ticktick"));
