// ovra-server's OAuth functions against each provider faked on loopback, the test playing the
// app (start-url, the claim and Slack's token route) and the browser (authorize page, callback).
#include "FakeBrowser.h"
#include "FakeOAuthProvider.h"
#include "LogCapture.h"
#include "ServerFixture.h"
#include "Sqlite.h"

#include <QFile>
#include <QJsonArray>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

using ovra::ManualClock;
using ovra::test::FakeAnswer;
using ovra::test::FakeBrowser;
using ovra::test::FakeOAuthProvider;
using ovra::test::ServerFixture;

namespace {
using Keys = QList<QPair<QString, QString>>;

class ServerOAuth : public ::testing::Test
{
protected:
    void SetUp() override { start(); }

    void start(std::function<void(ovra::server::ServerOptions&)> more = {})
    {
        for (const QString& name : FakeOAuthProvider::names())
            fakes[name] = std::make_unique<FakeOAuthProvider>(name);
        server = std::make_unique<ServerFixture>(
            ServerFixture::Options{.clock = &clock, .configure = [&](auto& options) {
                                       for (const auto& [name, fake] : fakes)
                                           fake->configure(options);
                                       if (more)
                                           more(options);
                                   }});
        ASSERT_TRUE(server->isRunning());
        for (const auto& [name, fake] : fakes)
            fake->registerServer(server->baseUrl());
    }

    FakeOAuthProvider& fake(const QString& name) { return *fakes.at(name); }

    /// Signs a user up; returns {access token, user id}.
    QPair<QString, QString> user(const QString& email)
    {
        const QJsonObject session = server->signUp(email, "secret-pass");
        return {session.value("access_token").toString(),
                session.value("user").toObject().value("id").toString()};
    }

    /// The app's request: anon key as apikey and bearer, the user's token aside.
    ServerFixture::Reply startUrl(const QString& provider, const QString& userToken)
    {
        const QString query = provider == "microsoft" ? "?service=outlook" : "";
        return server->request("GET", "/functions/v1/" + provider + "-oauth/start-url" + query, {},
                               {}, {{"x-user-token", userToken.toUtf8()}});
    }

    QUrl authUrl(const QString& provider, const QString& userToken)
    {
        const auto reply = startUrl(provider, userToken);
        EXPECT_EQ(reply.status, 200) << reply.body.constData();
        return QUrl(reply.object().value("auth_url").toString());
    }

    /// The whole browser trip; returns where it ended (ovra://...).
    QUrl connect(const QString& provider, const QString& userToken, FakeBrowser& browser)
    {
        return browser.open(authUrl(provider, userToken));
    }

    /// The browser trip up to the provider sending the browser back to the server.
    QUrl callbackOf(const QString& provider, const QString& userToken, FakeBrowser& browser)
    {
        return browser.open(authUrl(provider, userToken),
                            [](const QUrl& url) { return url.path().endsWith("/callback"); });
    }

    /// The claim of a connection's session key as the app makes it: POST, the signed-in user's
    /// token as bearer (the anon key when `userToken` is empty).
    ServerFixture::Reply claimReply(const QString& provider, const QString& session,
                                    const QString& userToken, const QByteArray& method = "POST")
    {
        return server->request(method,
                               "/functions/v1/" + provider +
                                   "-oauth/claim?session=" + QUrl::toPercentEncoding(session),
                               {}, userToken);
    }

    /// A whole connect as the app makes it: the browser trip, then the claim of the key it
    /// brought back; the claim's answer.
    QJsonObject connectAndClaim(const QString& provider, const QString& userToken,
                                FakeBrowser& browser)
    {
        const QUrl back = connect(provider, userToken, browser);
        EXPECT_EQ(back.scheme(), "ovra") << back.toString().toStdString();
        const auto claimed = claimReply(provider, sessionOf(back), userToken);
        EXPECT_EQ(claimed.status, 200) << claimed.body.constData();
        return claimed.object();
    }

    static QString sessionOf(const QUrl& back)
    {
        return QUrlQuery(back).queryItemValue("session", QUrl::FullyDecoded);
    }

    QJsonArray rows(const QString& table, const QString& userToken)
    {
        const auto reply = server->request("GET", "/rest/v1/" + table + "?select=*", {}, userToken);
        EXPECT_EQ(reply.status, 200);
        return reply.json().array();
    }

    /// Slack's token route as the app asks it: the session key, and the signed-in user's token
    /// aside (none when `userToken` is empty).
    ServerFixture::Reply slackTokenReply(const QString& session, const QString& userToken)
    {
        return server->request(
            "GET", "/functions/v1/slack-oauth/token?session=" + QUrl::toPercentEncoding(session),
            {}, {}, {{"x-user-token", userToken.toUtf8()}});
    }

    QJsonObject slackToken(const QString& session, const QString& userToken)
    {
        return slackTokenReply(session, userToken).object();
    }

    // Whole seconds, as the expiry texts carry.
    ManualClock clock{QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC)};
    std::map<QString, std::unique_ptr<FakeOAuthProvider>> fakes;
    std::unique_ptr<ServerFixture> server;
};

FakeAnswer refusedToken()
{
    return FakeAnswer::json(QJsonDocument(QJsonObject{{"error", "invalid_token"}}), 401);
}

QJsonObject unknownKey(const QString& title)
{
    return {{"ok", false},
            {"error", "The session key is unknown, used or expired. Connect " + title + " again."}};
}

/// The callback's keys, without the state it echoes (checked on its own).
Keys queryOf(const QUrl& url)
{
    Keys keys;
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        if (key != "state")
            keys.append({key, value});
    return keys;
}

struct RowCase
{
    QString provider;
    QString title;
    QString table;
    QString remoteColumn;
    /// The remote id the row is keyed by.
    std::function<QString(FakeOAuthProvider::Account&)> remoteId;
    /// Success keys of the callback; "$row" is the saved row's id.
    std::function<Keys(FakeOAuthProvider::Account&)> callback;
};

const QList<RowCase>& rowCases()
{
    using A = FakeOAuthProvider::Account;
    static const QList<RowCase> cases{
        {"microsoft", "Microsoft 365", "microsoft_connections", "microsoft_user_id",
         [](A& a) { return a.id; },
         [](A& a) {
             return Keys{{"status", "success"},
                         {"microsoft_user_id", a.id},
                         {"email", a.email},
                         {"name", a.name}};
         }},
        {"notion", "Notion", "notion_connections", "notion_workspace_id",
         [](A& a) { return a.groupId; },
         [](A& a) {
             return Keys{
                 {"status", "success"}, {"workspace_id", a.groupId}, {"workspace", a.groupName}};
         }},
        {"linear", "Linear", "linear_connections", "linear_organization_id",
         [](A& a) { return a.groupId; },
         [](A& a) {
             return Keys{{"status", "success"},
                         {"organization_id", a.groupId},
                         {"organization", a.groupName}};
         }},
        {"todoist", "Todoist", "todoist_connections", "todoist_user_id", [](A& a) { return a.id; },
         [](A& a) {
             return Keys{{"status", "success"}, {"account_id", "$row"}, {"user", a.name}};
         }},
        {"ticktick", "TickTick", "ticktick_connections", "ticktick_user_id",
         [](A&) { return QStringLiteral("primary"); },
         [](A&) {
             return Keys{{"status", "success"}, {"account_id", "$row"}};
         }},
    };
    return cases;
}
} // namespace

TEST_F(ServerOAuth, EachProviderConnectsTheAccountForTheUserWhoStartedAndListsItForThemAlone)
{
    ovra::test::LogCapture logs;
    const auto [ada, adaId] = user("ada@example.com");
    const auto [bob, bobId] = user("bob@example.com");
    QStringList secrets;
    for (const RowCase& c : rowCases()) {
        SCOPED_TRACE(c.provider.toStdString());
        FakeOAuthProvider& provider = fake(c.provider);
        const auto start = startUrl(c.provider, ada);
        ASSERT_EQ(start.status, 200);
        const QJsonObject answer = start.object();
        EXPECT_TRUE(answer.value("ok").toBool());
        EXPECT_FALSE(answer.value("state").toString().isEmpty());
        const QDateTime expires =
            QDateTime::fromString(answer.value("expires_at").toString(), Qt::ISODate);
        EXPECT_EQ(clock.now().secsTo(expires), 600);

        FakeBrowser browser;
        const QUrl back = browser.open(QUrl(answer.value("auth_url").toString()));
        ASSERT_EQ(back.scheme(), "ovra");
        EXPECT_EQ(back.host(), c.provider);
        const auto claimed = claimReply(c.provider, sessionOf(back), ada);
        ASSERT_EQ(claimed.status, 200) << claimed.body.constData();

        const QJsonArray listed = rows(c.table, ada);
        ASSERT_EQ(listed.size(), 1);
        const QJsonObject row = listed.first().toObject();
        QJsonObject expected;
        for (const auto& [key, value] : c.callback(provider.account()))
            expected.insert(key, value == "$row" ? row.value("id").toString() : value);
        EXPECT_EQ(claimed.object(), (QJsonObject{{"ok", true}, {"callback", expected}}));
        EXPECT_EQ(row.value("user_id").toString(), adaId);
        EXPECT_EQ(row.value(c.remoteColumn).toString(), c.remoteId(provider.account()));
        EXPECT_EQ(row.value("access_token").toString(), provider.accessTokens().last());
        if (!provider.refreshTokens().isEmpty()) {
            EXPECT_EQ(row.value("refresh_token").toString(), provider.refreshTokens().last());
            EXPECT_FALSE(row.value("expires_at").isNull());
        }
        EXPECT_TRUE(rows(c.table, bob).isEmpty());

        // PKCE where the provider takes it: the fake checked the verifier against this.
        const auto authorize = provider.http().requests("GET", "/oauth/authorize");
        const bool pkce = c.provider == "microsoft" || c.provider == "linear";
        EXPECT_EQ(authorize.last().query.hasQueryItem("code_challenge"), pkce);

        // Connecting the same account again renews its tokens in the one row.
        EXPECT_TRUE(connectAndClaim(c.provider, ada, browser).value("ok").toBool());
        const QJsonArray again = rows(c.table, ada);
        ASSERT_EQ(again.size(), 1);
        EXPECT_EQ(again.first().toObject().value("id"), row.value("id"));
        EXPECT_EQ(again.first().toObject().value("access_token").toString(),
                  provider.accessTokens().last());
        secrets += provider.accessTokens() + provider.refreshTokens() + provider.codes();
        secrets += {answer.value("state").toString(), sessionOf(back)};
    }
    for (const QString& secret : secrets)
        EXPECT_FALSE(logs.contains(secret)) << secret.toStdString();
}

TEST_F(ServerOAuth, MicrosoftRowsKeepEachConnectedService)
{
    const auto [ada, adaId] = user("ada@example.com");
    FakeBrowser browser;
    const auto teams =
        server->request("GET", "/functions/v1/microsoft-oauth/start-url?service=teams", {}, {},
                        {{"x-user-token", ada.toUtf8()}});
    ASSERT_EQ(teams.status, 200);
    const QUrl back = browser.open(QUrl(teams.object().value("auth_url").toString()));
    EXPECT_TRUE(claimReply("microsoft", sessionOf(back), ada).object().value("ok").toBool());
    EXPECT_EQ(rows("microsoft_connections", ada)
                  .first()
                  .toObject()
                  .value("metadata")
                  .toObject()
                  .value("enabled_services"),
              QJsonArray{"teams"});

    EXPECT_TRUE(connectAndClaim("microsoft", ada, browser).value("ok").toBool());
    const QJsonObject metadata =
        rows("microsoft_connections", ada).first().toObject().value("metadata").toObject();
    EXPECT_EQ(metadata.value("enabled_services"), (QJsonArray{"teams", "outlook"}));
    EXPECT_EQ(metadata.value("job_title").toString(), "Analyst");

    const auto odd = server->request("GET", "/functions/v1/microsoft-oauth/start-url?service=mail",
                                     {}, {}, {{"x-user-token", ada.toUtf8()}});
    EXPECT_EQ(odd.status, 400);
}

// Someone asks for a sign-in link and sends it to another person, who consents: the account
// waits behind a key that only the consenting browser brings back, and nothing is saved until
// the asker's own app trades that key, which another user's app cannot.
TEST_F(ServerOAuth, AForwardedSignInLinkSavesNothingForTheAskerWithoutTheKey)
{
    ovra::test::LogCapture logs;
    const auto [asker, askerId] = user("asker@example.com");
    const auto [victim, victimId] = user("victim@example.com");
    QStringList secrets;
    for (const RowCase& c : rowCases()) {
        SCOPED_TRACE(c.provider.toStdString());
        FakeOAuthProvider& provider = fake(c.provider);
        const QJsonObject start = startUrl(c.provider, asker).object();
        FakeBrowser victimsBrowser;
        const QUrl back = victimsBrowser.open(QUrl(start.value("auth_url").toString()));
        EXPECT_EQ(back.scheme(), "ovra");
        EXPECT_EQ(back.host(), c.provider);
        EXPECT_EQ(provider.exchanges(), 1);
        const QJsonArray early = rows(c.table, asker);
        EXPECT_TRUE(early.isEmpty())
            << "saved for the asker at the callback, with the consenting person's token: "
            << (early.isEmpty() ? false
                                : early.first().toObject().value("access_token").toString() ==
                                      provider.accessTokens().last());
        EXPECT_TRUE(rows(c.table, victim).isEmpty());

        // The hand-over names nothing: a key and the connect's state.
        EXPECT_EQ(QUrlQuery(back).queryItemValue("state"), start.value("state").toString());
        const Keys keys = queryOf(back);
        EXPECT_EQ(keys.size(), 1);
        if (keys.isEmpty() || keys.first().first != "session") {
            ADD_FAILURE() << "no session key in the hand-over";
            continue;
        }
        const QString session = keys.first().second;

        const auto anonymous = claimReply(c.provider, session, {});
        EXPECT_EQ(anonymous.status, 401);
        EXPECT_EQ(anonymous.object().value("error").toString(),
                  "Sign in to Ovra to connect " + c.title + '.');
        EXPECT_EQ(claimReply(c.provider, session, asker, "GET").status, 404);
        const auto victims = claimReply(c.provider, session, victim);
        EXPECT_EQ(victims.status, 200);
        EXPECT_EQ(victims.object(), unknownKey(c.title));
        EXPECT_TRUE(rows(c.table, victim).isEmpty());
        EXPECT_TRUE(rows(c.table, asker).isEmpty());

        // The asker's app holds the key only when the consenting browser was the asker's own.
        const auto own = claimReply(c.provider, session, asker);
        EXPECT_EQ(own.status, 200);
        EXPECT_TRUE(own.object().value("ok").toBool()) << own.body.constData();
        const QJsonArray saved = rows(c.table, asker);
        ASSERT_EQ(saved.size(), 1);
        EXPECT_EQ(saved.first().toObject().value("user_id").toString(), askerId);
        EXPECT_EQ(saved.first().toObject().value("access_token").toString(),
                  provider.accessTokens().last());
        // Once.
        EXPECT_EQ(claimReply(c.provider, session, asker).object(), unknownKey(c.title));
        EXPECT_EQ(rows(c.table, asker).size(), 1);
        EXPECT_TRUE(rows(c.table, victim).isEmpty());
        secrets += provider.accessTokens() + provider.refreshTokens();
        secrets.append(session);
    }
    for (const QString& secret : secrets)
        EXPECT_FALSE(logs.contains(secret)) << secret.toStdString();
}

TEST_F(ServerOAuth, AConnectionsKeyIsGoodForAMinute)
{
    const auto [ada, adaId] = user("ada@example.com");
    FakeBrowser browser;
    const QString notion = sessionOf(connect("notion", ada, browser));
    const QString linear = sessionOf(connect("linear", ada, browser));
    ASSERT_FALSE(notion.isEmpty() || linear.isEmpty());
    clock.advance(59);
    EXPECT_TRUE(claimReply("notion", notion, ada).object().value("ok").toBool());
    clock.advance(2);
    EXPECT_EQ(claimReply("linear", linear, ada).object(), unknownKey("Linear"));
    EXPECT_EQ(rows("notion_connections", ada).size(), 1);
    EXPECT_TRUE(rows("linear_connections", ada).isEmpty());
    // A key is its own service's.
    const QString todoist = sessionOf(connect("todoist", ada, browser));
    EXPECT_EQ(claimReply("ticktick", todoist, ada).object(), unknownKey("TickTick"));
    EXPECT_TRUE(rows("ticktick_connections", ada).isEmpty());
}

TEST_F(ServerOAuth, AClaimWhoseRowWasNotSavedLeavesItsKeyToClaimOnceMoreUntilItExpires)
{
    const auto [ada, adaId] = user("ada@example.com");
    ovra::SqliteDatabase& db = server->server().database();
    const QJsonObject notSaved{{"ok", false}, {"error", "The connection could not be saved."}};
    for (const RowCase& c : rowCases()) {
        SCOPED_TRACE(c.provider.toStdString());
        // The database refuses the connection row while the claim is made.
        const auto failingClaim = [&](const QString& key) {
            for (const QString change : {"INSERT", "UPDATE"})
                db.exec("CREATE TEMP TRIGGER refuse_" + change + " BEFORE " + change + " ON " +
                        c.table + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
            const auto reply = claimReply(c.provider, key, ada);
            db.exec("DROP TRIGGER refuse_INSERT; DROP TRIGGER refuse_UPDATE");
            return reply;
        };
        FakeBrowser browser;
        const QString key = sessionOf(connect(c.provider, ada, browser));
        const auto failed = failingClaim(key);
        EXPECT_EQ(failed.status, 500);
        EXPECT_EQ(failed.object(), notSaved);
        EXPECT_TRUE(rows(c.table, ada).isEmpty());
        const auto claimed = claimReply(c.provider, key, ada);
        EXPECT_EQ(claimed.status, 200) << claimed.body.constData();
        EXPECT_TRUE(claimed.object().value("ok").toBool()) << claimed.body.constData();
        EXPECT_EQ(rows(c.table, ada).size(), 1);
        EXPECT_EQ(claimReply(c.provider, key, ada).object(), unknownKey(c.title));

        // Put back, the key keeps the minute it had from the callback.
        const QString late = sessionOf(connect(c.provider, ada, browser));
        clock.advance(40);
        EXPECT_EQ(failingClaim(late).object(), notSaved);
        clock.advance(21);
        EXPECT_EQ(claimReply(c.provider, late, ada).object(), unknownKey(c.title));
    }
}

TEST_F(ServerOAuth, SlackHandsItsTokenOverOnceBySessionKeyToTheUserWhoStartedWithinAMinute)
{
    ovra::test::LogCapture logs;
    const auto [ada, adaId] = user("ada@example.com");
    const auto [bob, bobId] = user("bob@example.com");
    FakeOAuthProvider& slack = fake("slack");
    FakeBrowser browser;
    const QJsonObject start = startUrl("slack", ada).object();
    ASSERT_TRUE(start.value("ok").toBool());
    const QUrl back = browser.open(QUrl(start.value("auth_url").toString()));
    ASSERT_EQ(back.scheme(), "ovra");
    EXPECT_EQ(back.host(), "slack");
    EXPECT_EQ(QUrlQuery(back).queryItemValue("state"), start.value("state").toString());
    // Never the token itself: the ovra:// address is readable in the app's arguments.
    const Keys keys = queryOf(back);
    ASSERT_EQ(keys.size(), 1);
    ASSERT_EQ(keys.first().first, "session");
    const QString session = keys.first().second;

    // Whoever read the key from the app's arguments, without the user's token, gets nothing
    // and uses nothing up; nor does another signed-in user (a late callback reaching their app).
    for (const QString& notSignedIn : {QString(), QStringLiteral("not-a-token")}) {
        const auto refused = slackTokenReply(session, notSignedIn);
        EXPECT_EQ(refused.status, 401);
        EXPECT_FALSE(refused.body.contains("access_token"));
    }
    const QJsonObject bobs = slackToken(session, bob);
    EXPECT_FALSE(bobs.value("ok").toBool());
    EXPECT_FALSE(bobs.contains("access_token"));
    const QJsonObject token = slackToken(session, ada);
    EXPECT_EQ(token, (QJsonObject{{"ok", true},
                                  {"access_token", slack.accessTokens().last()},
                                  {"token_type", "user"},
                                  {"scope", "channels:history,users:read"},
                                  {"team_id", slack.account().groupId},
                                  {"team_name", slack.account().groupName},
                                  {"user_id", slack.account().id}}));
    const QJsonObject reused = slackToken(session, ada);
    EXPECT_FALSE(reused.value("ok").toBool());
    EXPECT_FALSE(reused.value("error").toString().isEmpty());
    EXPECT_FALSE(reused.contains("access_token"));

    const QString late = queryOf(connect("slack", ada, browser)).first().second;
    clock.advance(61);
    EXPECT_FALSE(slackToken(late, ada).value("ok").toBool());
    EXPECT_FALSE(logs.contains(session) || logs.contains(late) ||
                 logs.contains(slack.accessTokens().first()));
}

TEST_F(ServerOAuth, SlacksBareAuthorizeRouteStartsNoConnect)
{
    const auto [ada, adaId] = user("ada@example.com");
    FakeBrowser browser;
    const QUrl back =
        browser.open(QUrl(server->baseUrl().toString() + "/functions/v1/slack-oauth/authorize"));
    EXPECT_EQ(back.scheme(), "ovra");
    EXPECT_FALSE(QUrlQuery(back).hasQueryItem("state"));
    EXPECT_FALSE(QUrlQuery(back).hasQueryItem("session"));
    EXPECT_TRUE(QUrlQuery(back).hasQueryItem("error"));
    EXPECT_EQ(fake("slack").http().requests("GET", "/oauth/authorize").size(), 0);
}

TEST_F(ServerOAuth, TheAppsCallbackCarriesTheConnectsStateWhetherItWorkedOrNot)
{
    const auto [ada, adaId] = user("ada@example.com");
    FakeOAuthProvider& linear = fake("linear");
    FakeBrowser browser;
    for (const bool deny : {false, true}) {
        if (deny)
            linear.denyNext();
        const QJsonObject start = startUrl("linear", ada).object();
        const QUrlQuery back(browser.open(QUrl(start.value("auth_url").toString())));
        EXPECT_EQ(back.queryItemValue("status"), deny ? "error" : "");
        EXPECT_EQ(back.hasQueryItem("session"), !deny);
        EXPECT_EQ(back.queryItemValue("state"), start.value("state").toString());
    }
}

TEST_F(ServerOAuth, DenialAndAFailingTokenEndpointComeBackAsTheAppsErrorShape)
{
    const auto [ada, adaId] = user("ada@example.com");
    for (const QString& name : FakeOAuthProvider::names()) {
        SCOPED_TRACE(name.toStdString());
        FakeOAuthProvider& provider = fake(name);
        FakeBrowser browser;
        provider.denyNext();
        const QUrl denied = connect(name, ada, browser);
        provider.failTokenOnce(FakeAnswer::json(
            QJsonDocument(QJsonObject{{"error", "invalid_grant"}, {"secret", "do-not-relay"}}),
            400));
        const QUrl failed = connect(name, ada, browser);
        EXPECT_EQ(provider.exchanges(), 0);
        EXPECT_EQ(denied.host(), name);
        EXPECT_EQ(failed.host(), name);
        if (name == "slack") {
            EXPECT_EQ(queryOf(denied), (Keys{{"error", "The user declined."}}));
            const Keys keys = queryOf(failed);
            ASSERT_EQ(keys.size(), 1);
            EXPECT_EQ(keys.first().first, "error");
            EXPECT_TRUE(keys.first().second.contains("HTTP 400 (invalid_grant)"));
            continue;
        }
        EXPECT_EQ(queryOf(denied), (Keys{{"status", "error"},
                                         {"reason", "access_denied"},
                                         {"details", "The user declined."}}));
        const Keys keys = queryOf(failed);
        ASSERT_EQ(keys.size(), 3);
        EXPECT_EQ(keys[0], (QPair<QString, QString>{"status", "error"}));
        EXPECT_EQ(keys[1], (QPair<QString, QString>{"reason", "token_exchange_failed"}));
        EXPECT_TRUE(keys[2].second.endsWith("answered HTTP 400 (invalid_grant)."))
            << keys[2].second.toStdString();
        EXPECT_FALSE(failed.toString().contains("do-not-relay"));
    }
    for (const RowCase& c : rowCases())
        EXPECT_TRUE(rows(c.table, ada).isEmpty()) << c.table.toStdString();
}

TEST_F(ServerOAuth, AnAccountTheProviderWillNotNameIsNotSaved)
{
    const auto [ada, adaId] = user("ada@example.com");
    for (const RowCase& c : rowCases()) {
        if (c.provider != "microsoft" && c.provider != "linear" && c.provider != "todoist")
            continue;
        SCOPED_TRACE(c.provider.toStdString());
        FakeOAuthProvider& provider = fake(c.provider);
        provider.failIdentityOnce(refusedToken());
        FakeBrowser browser;
        const Keys refused = queryOf(connect(c.provider, ada, browser));
        ASSERT_EQ(refused.size(), 3);
        EXPECT_EQ(refused[1].second, "account_lookup_failed");
        EXPECT_TRUE(refused[2].second.endsWith("answered HTTP 401 (invalid_token)."));
        // Granted tokens, but no account to file them under.
        EXPECT_EQ(provider.exchanges(), 1);
        EXPECT_TRUE(rows(c.table, ada).isEmpty());
    }
}

TEST_F(ServerOAuth, AStateIsRefusedWhenUnknownReusedExpiredOrPresentedByAnotherBrowser)
{
    const auto [ada, adaId] = user("ada@example.com");
    const auto [bob, bobId] = user("bob@example.com");
    const Keys refused{{"status", "error"}, {"reason", "invalid_state"}};
    const auto reason = [](const QUrl& url) {
        const Keys keys = queryOf(url);
        return keys.mid(0, 2);
    };
    FakeOAuthProvider& linear = fake("linear");
    FakeBrowser adasBrowser, bobsBrowser;

    // Unknown.
    EXPECT_EQ(reason(adasBrowser.open(
                  QUrl(server->baseUrl().toString() +
                       "/functions/v1/linear-oauth/callback?code=linear-code-1&state=made-up"))),
              refused);

    // Another user's: Bob's callback opened in Ada's browser does nothing for either; Bob's
    // own browser then completes it, for Bob.
    const QUrl bobsCallback = callbackOf("linear", bob, bobsBrowser);
    ASSERT_TRUE(bobsCallback.path().endsWith("/callback"));
    EXPECT_EQ(reason(adasBrowser.open(bobsCallback)), refused);
    EXPECT_EQ(linear.exchanges(), 0);
    const QUrl bobsBack = bobsBrowser.open(bobsCallback);
    EXPECT_TRUE(claimReply("linear", sessionOf(bobsBack), bob).object().value("ok").toBool());
    EXPECT_EQ(rows("linear_connections", bob).size(), 1);
    EXPECT_TRUE(rows("linear_connections", ada).isEmpty());

    // Reused: the same callback again is refused and exchanges nothing.
    EXPECT_EQ(reason(bobsBrowser.open(bobsCallback)), refused);
    EXPECT_EQ(linear.exchanges(), 1);

    // An authorization address opens in one browser only.
    const QUrl address = authUrl("linear", ada);
    EXPECT_EQ(
        adasBrowser.open(address, [](const QUrl& u) { return u.path().endsWith("/callback"); })
            .scheme(),
        "http");
    EXPECT_EQ(reason(bobsBrowser.open(address)), refused);

    // Expired after ten minutes, at the authorize page and at the callback.
    const QUrl stale = authUrl("linear", ada);
    const QUrl staleCallback = callbackOf("linear", ada, adasBrowser);
    clock.advance(601);
    EXPECT_EQ(reason(adasBrowser.open(stale)), refused);
    EXPECT_EQ(reason(adasBrowser.open(staleCallback)), refused);
    EXPECT_EQ(linear.exchanges(), 1);
    EXPECT_TRUE(rows("linear_connections", ada).isEmpty());
}

TEST_F(ServerOAuth, AUserHoldsTwentyStatesAndTwentyUnclaimedKeysTheNewestReplacingTheirOldest)
{
    constexpr int kPerUser = 20;
    const auto [ada, adaId] = user("ada@example.com");
    const auto [bob, bobId] = user("bob@example.com");
    const auto atCallback = [](const QUrl& url) { return url.path().endsWith("/callback"); };
    FakeBrowser browser;

    const QUrl bobsAddress = authUrl("linear", bob);
    QList<QUrl> addresses;
    for (int i = 0; i <= kPerUser; ++i) {
        addresses.append(authUrl("linear", ada));
        clock.advance(1);
    }
    EXPECT_EQ(queryOf(browser.open(addresses[0])).mid(0, 2),
              (Keys{{"status", "error"}, {"reason", "invalid_state"}}));
    EXPECT_TRUE(atCallback(browser.open(addresses[1], atCallback)));
    EXPECT_TRUE(atCallback(browser.open(bobsAddress, atCallback)));

    const QString bobsKey = sessionOf(connect("linear", bob, browser));
    QStringList keys;
    for (int i = 0; i <= kPerUser; ++i) {
        keys.append(sessionOf(connect("linear", ada, browser)));
        clock.advance(1);
    }
    EXPECT_EQ(claimReply("linear", keys[0], ada).object(), unknownKey("Linear"));
    EXPECT_TRUE(claimReply("linear", keys[1], ada).object().value("ok").toBool());
    EXPECT_TRUE(claimReply("linear", bobsKey, bob).object().value("ok").toBool());
}

TEST_F(ServerOAuth, OneAddressOpeningSignInPagesIsHeldToItsOwnLimit)
{
    server.reset();
    start([](ovra::server::ServerOptions& options) {
        options.oauthBrowserRequestsPerWindow = 5;
        options.trustedProxy = QHostAddress::LocalHost;
    });
    const auto [ada, adaId] = user("ada@example.com");
    FakeBrowser browser;
    const QUrl pending = callbackOf("microsoft", ada, browser);
    ASSERT_TRUE(pending.path().endsWith("/callback"));

    const auto page = [&](const char* from) {
        return server->request("GET", "/functions/v1/slack-oauth/authorize?state=made-up", {}, {},
                               {{"X-Forwarded-For", from}});
    };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(page("203.0.113.1").status, 302);
    const auto over = page("203.0.113.1");
    EXPECT_EQ(over.status, 429);
    EXPECT_TRUE(over.body.contains("Too many sign-in pages were opened from this address."));
    // Another address, and the user's own connect under way, are not held by it.
    EXPECT_EQ(page("203.0.113.2").status, 302);
    const QString session = sessionOf(browser.open(pending));
    EXPECT_TRUE(claimReply("microsoft", session, ada).object().value("ok").toBool());
    EXPECT_EQ(rows("microsoft_connections", ada).size(), 1);
}

TEST_F(ServerOAuth, ATokenEndpointThatTricklesItsAnswerIsGivenUpAtTheDeadline)
{
    // Headers at once, then one byte of the body every 200 ms: never idle long enough for a
    // transfer timeout. The trickle ends by itself after its last byte.
    QTcpServer trickler;
    ASSERT_TRUE(trickler.listen(QHostAddress::LocalHost));
    const QByteArray answer =
        R"({"access_token":"late-token","token_type":"Bearer","expires_in":3600})";
    int trickled = 0;
    QObject::connect(&trickler, &QTcpServer::newConnection, &trickler, [&] {
        QTcpSocket* socket = trickler.nextPendingConnection();
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(answer.size()) + "\r\n\r\n");
        auto* timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [&, socket, timer] {
            if (socket->state() != QAbstractSocket::ConnectedState || trickled == answer.size()) {
                timer->stop();
                return;
            }
            socket->write(answer.mid(trickled++, 1));
        });
        timer->start(200);
    });
    server.reset();
    start([&](ovra::server::ServerOptions& options) {
        options.oauthExchangeSeconds = 2;
        for (auto& p : options.oauthProviders)
            if (p.name == "linear")
                p.tokenUrl =
                    QUrl(QStringLiteral("http://127.0.0.1:%1/token").arg(trickler.serverPort()));
    });
    const auto [ada, adaId] = user("ada@example.com");
    FakeBrowser browser;
    const Keys keys = queryOf(connect("linear", ada, browser));
    ASSERT_EQ(keys.size(), 3);
    EXPECT_EQ(keys[1].second, "token_exchange_failed");
    EXPECT_EQ(keys[2].second, "Linear did not answer in time.");
    EXPECT_LT(trickled, answer.size());
    EXPECT_TRUE(rows("linear_connections", ada).isEmpty());
}

// Work that fails in a way its handler does not expect still answers its request, so the
// answers to requests behind it on the connection are not held until it idles out.
TEST_F(ServerOAuth, WorkThatFailsUnexpectedlyIsAnswered500WithoutItsText)
{
    server.reset();
    start([](ovra::server::ServerOptions& options) {
        for (auto& p : options.oauthProviders)
            if (p.name == "linear")
                p.account = [](const ovra::server::OAuthProvider&, const QJsonObject&,
                               const QJsonObject&, const QString&,
                               const QDateTime&) -> ovra::server::ProviderAccount {
                    throw std::runtime_error("token 9f8e7d in an unexpected place");
                };
    });
    const auto [ada, adaId] = user("ada@example.com");
    ovra::test::LogCapture logs;
    FakeBrowser browser;
    const QUrl callback = callbackOf("linear", ada, browser);
    ASSERT_TRUE(callback.path().endsWith("/callback"));
    browser.open(callback);
    EXPECT_EQ(browser.lastStatus(), 500);
    EXPECT_FALSE(logs.contains("9f8e7d"));
    EXPECT_TRUE(rows("linear_connections", ada).isEmpty());
}

TEST_F(ServerOAuth, StartUrlIsOnlyForASignedInCaller)
{
    for (const QString& name : FakeOAuthProvider::names()) {
        SCOPED_TRACE(name.toStdString());
        const auto anonymous = server->request("GET", "/functions/v1/" + name + "-oauth/start-url");
        EXPECT_EQ(anonymous.status, 401);
        EXPECT_FALSE(anonymous.object().value("error").toString().isEmpty());
        const auto forged = startUrl(name, "not-a-token");
        EXPECT_EQ(forged.status, 401);
    }
}

TEST(ServerOAuthSettings, TheEnvironmentWinsOverTheFileWhichWinsOverTheDefaults)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("oauth-providers.json");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(R"({"linear": {"client_id": "from-file", "client_secret": "file-secret",
                             "token_url": "https://linear.example/token"},
                  "slack": {"client_id": "slack-client"}})");
    out.close();
    QProcessEnvironment env;
    env.insert("OVRA_SERVER_LINEAR_CLIENT_ID", "from-env");
    QString problem;
    const auto providers = ovra::server::OAuthProvider::load(file, env, &problem);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const auto find = [&](const QString& name) {
        return *std::find_if(providers.begin(), providers.end(),
                             [&](const auto& p) { return p.name == name; });
    };
    const auto linear = find("linear");
    EXPECT_EQ(linear.clientId, "from-env");
    EXPECT_EQ(linear.clientSecret, "file-secret");
    EXPECT_EQ(linear.tokenUrl, QUrl("https://linear.example/token"));
    EXPECT_EQ(linear.authorizeUrl, QUrl("https://linear.app/oauth/authorize"));
    EXPECT_EQ(find("slack").clientId, "slack-client");
    EXPECT_FALSE(find("notion").isConfigured());

    env.insert("OVRA_SERVER_NOTION_TOKEN_URL", "not a url");
    EXPECT_TRUE(ovra::server::OAuthProvider::load(file, env, &problem).isEmpty());
    EXPECT_TRUE(problem.contains("notion")) << problem.toStdString();
}
