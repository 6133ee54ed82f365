// MicrosoftAuthManager over a real ovra-server: the list, switching a service off, removal,
// sign-out, and the access token with its refresh at a fake identity platform.
#include "AccountsViewModel.h"
#include "MicrosoftAPIError.h"
#include "MicrosoftAccountsProvider.h"
#include "MicrosoftBackendFixture.h"
#include "OAuthError.h"

#include "Sqlite.h"

#include <QSignalSpy>

using namespace ovra;
using namespace ovra::test;

namespace {

class MicrosoftConnectionsTest : public MicrosoftBackendTest
{};

FakeAnswer tokenAnswer(const QString& accessToken, std::optional<QString> refresh = std::nullopt)
{
    QJsonObject body{{"access_token", accessToken}, {"expires_in", 3600}, {"token_type", "Bearer"}};
    if (refresh)
        body.insert("refresh_token", *refresh);
    return FakeAnswer::json(QJsonDocument(body));
}

} // namespace

TEST_F(MicrosoftConnectionsTest, ListsTheUsersRowsWithoutTokens)
{
    insertRow("u-1", "t1");
    insertRow("u-2", "t2");
    SignedInUser bob(server, QStringLiteral("bob@example.com"));
    await(bob.client()
              .from("microsoft_connections")
              .insert(QJsonObject{
                  {"user_id", bob.id()}, {"microsoft_user_id", "u-bob"}, {"access_token", "tb"}})
              .execute());

    auto manager = makeManager();
    ASSERT_EQ(manager->accounts().size(), 2);
    EXPECT_EQ(manager->state(), ConnectionState::connected(2));
    for (const QJsonObject& row : manager->connections().rows()) {
        EXPECT_FALSE(row.contains("access_token"));
        EXPECT_FALSE(row.contains("refresh_token"));
    }
}

TEST_F(MicrosoftConnectionsTest, AServiceSwitchedOffIsMergedIntoTheRowsMetadata)
{
    const QUuid id = insertRow(
        "u-1", "t1", std::nullopt, QStringLiteral("r"),
        QJsonObject{{"job_title", "Chef"},
                    {"enabled_services", QJsonArray{"outlook", "outlook", "teams", "fax"}}});
    auto manager = makeManager();
    // Written elsewhere after this machine loaded the list: kept.
    setStored(id, {{"metadata", QJsonObject{{"job_title", "Chef"},
                                            {"tenant", "contoso"},
                                            {"enabled_services",
                                             QJsonArray{"outlook", "outlook", "teams", "fax"}}}}});
    defaults.setData(MicrosoftAuthManager::cacheKey("u-1"), "[]");
    QSignalSpy posted(&center, &NotificationCenter::posted);

    await(manager->disableService("teams", id));
    const QJsonObject metadata = storedRow(id).value("metadata").toObject();
    EXPECT_EQ(metadata.value("tenant").toString(), "contoso");
    EXPECT_EQ(metadata.value("job_title").toString(), "Chef");
    EXPECT_EQ(metadata.value("enabled_services").toArray(), (QJsonArray{"outlook", "fax"}));
    EXPECT_EQ(manager->accounts().at(0).enabledServices(), (QStringList{"outlook", "fax"}));
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0][0].toString(), "microsoftAuthDidDisconnect");
    EXPECT_EQ(posted[0][1].value<QUuid>(), id);
    EXPECT_FALSE(defaults.contains(MicrosoftAuthManager::cacheKey("u-1")));

    await(manager->disableService("outlook", id));
    await(manager->disableService("fax", id));
    EXPECT_TRUE(storedRow(id).isEmpty()) << "the last service took the row with it";
    EXPECT_TRUE(manager->accounts().isEmpty());
    EXPECT_EQ(manager->state(), ConnectionState::disconnected());
}

TEST_F(MicrosoftConnectionsTest, AManagerGoneDuringASwitchOffWritesNothing)
{
    const QUuid id = insertRow("u-1", "t1");
    auto manager = makeManager();
    auto switchOff = manager->disableService("teams", id);
    manager.reset();
    await(switchOff);
    EXPECT_TRUE(storedRow(id).value("metadata").isNull());
}

TEST_F(MicrosoftConnectionsTest, RemovalAndSignOutDeleteCachedSignals)
{
    const QUuid first = insertRow("u-1", "t1");
    insertRow("u-2", "t2");
    auto manager = makeManager();
    for (const char* user : {"u-1", "u-2"}) {
        defaults.setData(MicrosoftAuthManager::cacheKey(user), "[]");
        defaults.setDate(MicrosoftAuthManager::cacheKey(user) + "_timestamp", clock.now());
    }
    await(manager->disconnect(first));
    EXPECT_TRUE(storedRow(first).isEmpty());
    EXPECT_FALSE(defaults.contains(MicrosoftAuthManager::cacheKey("u-1")));
    EXPECT_FALSE(defaults.contains(MicrosoftAuthManager::cacheKey("u-1") + "_timestamp"));
    EXPECT_TRUE(defaults.contains(MicrosoftAuthManager::cacheKey("u-2")));
    EXPECT_EQ(manager->accounts().size(), 1);

    user.signOut();
    EXPECT_TRUE(manager->accounts().isEmpty());
    EXPECT_EQ(manager->state(), ConnectionState::disconnected());
    EXPECT_TRUE(defaults.keys("cachedSignals_microsoft_").isEmpty());
}

TEST_F(MicrosoftConnectionsTest, ALoadStartedBeforeSignOutIsDropped)
{
    insertRow("u-1", "t1");
    auto manager = makeManager();
    manager->clearLocalCache();
    auto load = manager->loadAccounts();
    manager->clearLocalCache();
    await(load);
    EXPECT_TRUE(manager->accounts().isEmpty());
    EXPECT_EQ(manager->state(), ConnectionState::disconnected());
}

TEST_F(MicrosoftConnectionsTest, RefreshesWithinTheMarginAndWritesTheTokensBack)
{
    struct Case
    {
        const char* name;
        qint64 secondsLeft;
        bool refreshes;
    };
    // The server hands expiries back in its own form (fraction and offset); they must parse.
    const QList<Case> cases{
        {"299 s left", 299, true}, {"301 s left", 301, false}, {"expired", -60, true}};
    auto manager = makeManager();
    for (const Case& c : cases) {
        const QUuid id = insertRow(QString::fromLatin1(c.name), "stored-token",
                                   clock.now().addSecs(c.secondsLeft));
        await(manager->loadAccounts());
        graph.enqueue("POST", kTokenPath, tokenAnswer("fresh-token"));
        const qsizetype before = graph.requests("POST", kTokenPath).size();
        const QString token = await(manager->validAccessToken(id));
        EXPECT_EQ(token, c.refreshes ? "fresh-token" : "stored-token") << c.name;
        EXPECT_EQ(graph.requests("POST", kTokenPath).size() - before, c.refreshes ? 1 : 0)
            << c.name;
        if (!c.refreshes)
            continue; // its queued answer serves the next case
        const QUrlQuery form = graph.requests("POST", kTokenPath).last().form();
        EXPECT_EQ(form.queryItemValue("grant_type"), "refresh_token");
        EXPECT_EQ(form.queryItemValue("refresh_token"), "refresh-1");
        EXPECT_EQ(form.queryItemValue("client_id"), kClientId);
        // A confidential registration refuses a refresh without its secret.
        EXPECT_EQ(form.queryItemValue("client_secret"), kClientSecret);
        EXPECT_EQ(form.queryItemValue("scope", QUrl::FullyDecoded),
                  "openid profile email offline_access User.Read Mail.Read Calendars.Read "
                  "Chat.Read");
        const QJsonObject row = storedRow(id);
        EXPECT_EQ(row.value("access_token").toString(), "fresh-token") << c.name;
        EXPECT_EQ(row.value("refresh_token").toString(), "refresh-1")
            << "kept when the reply has none";
        const auto expiry = json::parseTimestamp(row.value("expires_at").toString());
        ASSERT_TRUE(expiry) << row.value("expires_at").toString().toStdString();
        EXPECT_LE(std::abs(expiry->secsTo(clock.now().addSecs(3600))), 1);
    }
}

TEST_F(MicrosoftConnectionsTest, RefreshFailures)
{
    auto manager = makeManager();
    const QUuid noRefresh = insertRow("u-1", "t1", clock.now().addSecs(-5), std::nullopt);
    const QUuid failing = insertRow("u-2", "t2", clock.now().addSecs(-5));
    const QUuid refused = insertRow("u-3", "t3", clock.now().addSecs(-5));
    await(manager->loadAccounts());

    // An expiry that cannot be read is taken as passed: the token is refreshed.
    const QUuid unreadable = insertRow("u-4", "t4", clock.now().addSecs(3600));
    server.server().database().exec(
        "UPDATE microsoft_connections SET expires_at = 'soon' WHERE microsoft_user_id = 'u-4'");
    graph.enqueue("POST", kTokenPath, tokenAnswer("fresh-4"));
    EXPECT_EQ(await(manager->validAccessToken(unreadable)), "fresh-4");

    auto missing = failureOf<OAuthError>(manager->validAccessToken(noRefresh));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->errorCase(), OAuthError::Case::noRefreshToken);

    graph.enqueue("POST", kTokenPath,
                  FakeAnswer::text(R"({"error":"invalid_request","error_description":"x"})", 400));
    auto failed = failureOf<OAuthError>(manager->validAccessToken(failing));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->errorDescription(), "Token refresh failed: Microsoft 365 answered HTTP 400.");

    // A refused refresh token is a refused credential: not offered again until a reconnect.
    graph.enqueue("POST", kTokenPath, FakeAnswer::text(R"({"error":"invalid_grant"})", 400));
    auto dead = failureOf<MicrosoftAPIError>(manager->validAccessToken(refused));
    ASSERT_TRUE(dead);
    EXPECT_EQ(dead->errorCase(), MicrosoftAPIError::Case::unauthorized);
    const qsizetype asked = graph.requests("POST", kTokenPath).size();
    EXPECT_TRUE(failureOf<MicrosoftAPIError>(manager->validAccessToken(refused)));
    EXPECT_EQ(graph.requests("POST", kTokenPath).size(), asked);
    setStored(refused, {{"access_token", "reconnected"},
                        {"expires_at", json::toIso8601(clock.now().addSecs(3600))}});
    EXPECT_EQ(await(manager->validAccessToken(refused)), "reconnected");
}

TEST_F(MicrosoftConnectionsTest, RowsOfTheAccountsListAndTheirRemoval)
{
    const QUuid both = insertRow("u-1", "t1");
    insertRow("u-2", "t2", std::nullopt, QStringLiteral("r"),
              QJsonObject{{"enabled_services", QJsonArray{"teams"}}});
    auto manager = makeManager();
    MicrosoftAccountsProvider provider(*manager);
    AccountsViewModel model(AccountManagers{.microsoft = &provider}, center, clock,
                            [](const QString&, const QMap<QString, QString>&) {});
    const QString id = json::uuidString(both);
    QStringList rows;
    for (const ConnectedAccount& row : model.connectedAccounts())
        rows.append(row.id + " " + row.email);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0), "outlook-" + id + " u-1@contoso.com");
    EXPECT_EQ(rows.at(1), "teams-" + id + " u-1@contoso.com");
    EXPECT_TRUE(rows.at(2).startsWith("teams-"));

    await(model.disconnect(model.connectedAccounts().at(0)));
    const QJsonObject metadata = storedRow(both).value("metadata").toObject();
    EXPECT_EQ(metadata.value("enabled_services").toArray(), QJsonArray{"teams"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.connectedAccounts().size() == 2; }));
}

TEST_F(MicrosoftConnectionsTest, ARefreshRefusedAfterTheSessionEndedMarksNothing)
{
    const QUuid id = insertRow("u-9", "expired", clock.now().addSecs(-60));
    auto manager = makeManager();
    // The refresh token is refused, but the answer comes only once the user has signed out
    // and in again: that verdict belongs to a session that is over.
    graph.on("POST", kTokenPath, [&](const RecordedRequest&) {
        user.signOut();
        QSignalSpy handled(user.manager.get(), &SupabaseManager::authEventHandled);
        await(user.manager->signIn(QStringLiteral("ann@example.com"),
                                   QStringLiteral("correct horse")));
        EXPECT_TRUE(SignedInUser::waitFor(handled, AuthChangeEvent::SignedIn));
        EXPECT_TRUE(QTest::qWaitFor([&] { return manager->account(id).has_value(); }, 10000));
        return FakeAnswer::text(R"({"error":"invalid_grant"})", 400);
    });
    const auto ended = failureOf<OAuthError>(manager->validAccessToken(id));
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->errorCase(), OAuthError::Case::notAuthenticated);
    EXPECT_FALSE(manager->needsReauth(id)) << "a refusal of the ended session was kept";
}
