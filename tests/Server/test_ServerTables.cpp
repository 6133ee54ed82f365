// The table interface of ovra-server: inserts with server-filled columns, upserts on the unique
// keys, per-user scoping and the checks on names and values.
#include "ServerFixture.h"
#include "Sqlite.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using ovra::test::ServerFixture;

namespace {
const QList<QPair<QByteArray, QByteArray>> kRepresentation{{"Prefer", "return=representation"}};
const QList<QPair<QByteArray, QByteArray>> kMerge{
    {"Prefer", "resolution=merge-duplicates,return=representation"}};

struct User
{
    QString id;
    QString token;
};

class ServerTables : public ::testing::Test
{
protected:
    User signUp(const QString& email)
    {
        const QJsonObject s = server.signUp(email, "secret-pass");
        return {s.value("user").toObject().value("id").toString(),
                s.value("access_token").toString()};
    }

    QJsonArray rows(const User& user, const QString& pathAndQuery)
    {
        const auto reply = server.request("GET", pathAndQuery, {}, user.token);
        EXPECT_EQ(reply.status, 200) << reply.body.constData();
        return reply.json().array();
    }

    ServerFixture::Reply post(const User& user, const QString& path, const QJsonObject& row,
                              const QList<QPair<QByteArray, QByteArray>>& prefer = kRepresentation)
    {
        return server.request("POST", path, QJsonDocument(row), user.token, prefer);
    }

    QJsonObject account(const User& user, const QString& providerId)
    {
        const auto reply = post(user, "/rest/v1/connected_accounts",
                                {{"user_id", user.id.toUpper()},
                                 {"provider", "google"},
                                 {"provider_account_id", providerId},
                                 {"is_enabled", true},
                                 {"status", "ok"},
                                 {"metadata", QJsonObject{{"local_account_id", "L-1"}}}});
        EXPECT_EQ(reply.status, 201) << reply.body.constData();
        return reply.json().array().first().toObject();
    }

    ServerFixture server;
};
} // namespace

TEST_F(ServerTables, InsertFillsIdAndTimesAndSelectsTheRowBack)
{
    const User ada = signUp("ada@example.com");
    const QJsonObject row = account(ada, "g-1");
    EXPECT_EQ(row.value("id").toString().size(), 36);
    EXPECT_EQ(row.value("user_id").toString(), ada.id);
    EXPECT_FALSE(row.value("connected_at").toString().isEmpty());
    EXPECT_FALSE(row.value("updated_at").toString().isEmpty());
    EXPECT_EQ(row.value("metadata").toObject().value("local_account_id").toString(), "L-1");
    EXPECT_TRUE(row.value("account_email").isNull());

    // A select list over several lines, and a filter with the id in upper case.
    const QJsonArray found =
        rows(ada, "/rest/v1/connected_accounts?select=id,%20provider,%0Ametadata"
                  "&user_id=eq." +
                      ada.id.toUpper());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().toObject().keys(), (QStringList{"id", "metadata", "provider"}));
}

TEST_F(ServerTables, UpsertOnTheConflictKeyReplacesOnlyTheGivenKeys)
{
    const User ada = signUp("ada@example.com");
    const QJsonObject first{
        {"user_id", ada.id},       {"email", "me@example.com"}, {"provider", "fastmail"},
        {"imap_host", "imap.one"}, {"imap_port", 993},          {"imap_security", "ssl"},
        {"username", "me"},        {"display_name", "Mine"},    {"is_enabled", true},
        {"status", "ok"},          {"password_encrypted", "E1"}};
    const QJsonObject created =
        post(ada, "/rest/v1/imap_connections?on_conflict=user_id,email", first, kMerge)
            .json()
            .array()
            .first()
            .toObject();
    ASSERT_FALSE(created.isEmpty());
    // The second write leaves out display_name: it keeps its stored value.
    const auto second = post(ada, "/rest/v1/imap_connections?on_conflict=user_id,email",
                             {{"user_id", ada.id.toUpper()},
                              {"email", "me@example.com"},
                              {"imap_port", 143},
                              {"password_encrypted", "E2"}},
                             kMerge);
    ASSERT_EQ(second.status, 201) << second.body.constData();
    const QJsonArray all = rows(ada, "/rest/v1/imap_connections");
    ASSERT_EQ(all.size(), 1);
    const QJsonObject row = all.first().toObject();
    EXPECT_EQ(row.value("id"), created.value("id"));
    EXPECT_EQ(row.value("imap_port").toInt(), 143);
    EXPECT_EQ(row.value("password_encrypted").toString(), "E2");
    EXPECT_EQ(row.value("display_name").toString(), "Mine");
    EXPECT_EQ(row.value("imap_host").toString(), "imap.one");

    // Without a resolution the same key is a conflict; ignore-duplicates keeps the row.
    const auto duplicate = post(ada, "/rest/v1/imap_connections", first);
    EXPECT_EQ(duplicate.status, 409);
    EXPECT_EQ(duplicate.object().value("code").toString(), "23505");
    EXPECT_EQ(post(ada, "/rest/v1/imap_connections?on_conflict=user_id,email", first,
                   {{"Prefer", "resolution=ignore-duplicates,return=representation"}})
                  .json()
                  .array()
                  .size(),
              0);
    EXPECT_EQ(rows(ada, "/rest/v1/imap_connections")
                  .first()
                  .toObject()
                  .value("password_encrypted")
                  .toString(),
              "E2");
}

TEST_F(ServerTables, EachUniqueKeyNamesOneRow)
{
    const User ada = signUp("ada@example.com");
    const QString streak = "/rest/v1/user_streaks?on_conflict=user_id";
    post(ada, streak, {{"user_id", ada.id}, {"current_streak", 2}, {"longest_streak", 5}}, kMerge);
    post(ada, streak,
         {{"user_id", ada.id}, {"current_streak", 3}, {"last_completion_date", "2026-12-14"}},
         kMerge);
    const QJsonArray streaks = rows(ada, "/rest/v1/user_streaks?select=*");
    ASSERT_EQ(streaks.size(), 1);
    EXPECT_EQ(streaks.first().toObject().value("current_streak").toInt(), 3);
    EXPECT_EQ(streaks.first().toObject().value("longest_streak").toInt(), 5);
    EXPECT_EQ(streaks.first().toObject().value("last_completion_date").toString(), "2026-12-14");

    const QString answers =
        "/rest/v1/onboarding_responses?on_conflict=user_id,question_key,question_version";
    const auto answer = [&](int version, QJsonArray keys) {
        return post(ada, answers,
                    {{"user_id", ada.id},
                     {"question_key", "goals"},
                     {"question_version", version},
                     {"answer_type", "multi"},
                     {"answers", keys}},
                    kMerge);
    };
    answer(1, {"b", "a"});
    answer(1, {"c"});
    answer(2, {});
    const QJsonArray saved = rows(ada, "/rest/v1/onboarding_responses?order=question_version.asc");
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].toObject().value("answers").toArray(), QJsonArray{"c"});
    EXPECT_EQ(saved[1].toObject().value("answers").toArray(), QJsonArray{});

    const QJsonObject row = account(ada, "g-1");
    const QString tokens = "/rest/v1/account_tokens?on_conflict=account_id";
    post(ada, tokens, {{"account_id", row.value("id")}, {"access_token_encrypted", "A1"}}, kMerge);
    post(ada, tokens,
         {{"account_id", row.value("id").toString().toUpper()}, {"access_token_encrypted", "A2"}},
         kMerge);
    const QJsonArray stored =
        rows(ada, "/rest/v1/account_tokens?account_id=eq." + row.value("id").toString().toUpper());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().toObject().value("access_token_encrypted").toString(), "A2");
}

// A read asked for as one object answers the row itself, or 406 naming how many rows matched.
TEST_F(ServerTables, ASingleObjectReadIsOneRowOrA406CountingTheRowsThatMatched)
{
    const User ada = signUp("ada@example.com");
    account(ada, "g-1");
    account(ada, "g-2");
    const struct
    {
        const char* filter;
        int status;
        QString details;
    } cases[] = {
        {"provider_account_id=eq.g-1", 200, {}},
        {"provider_account_id=eq.g-9", 406, "The result contains 0 rows"},
        {"provider=eq.google", 406, "The result contains 2 rows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        const auto reply =
            server.request("GET", QStringLiteral("/rest/v1/connected_accounts?") + c.filter, {},
                           ada.token, {{"Accept", "application/vnd.pgrst.object+json"}});
        EXPECT_EQ(reply.status, c.status) << reply.body.constData();
        if (c.status == 200) {
            EXPECT_EQ(reply.object().value("provider_account_id").toString(), "g-1");
            continue;
        }
        EXPECT_EQ(reply.object().value("code").toString(), "PGRST116");
        EXPECT_EQ(reply.object().value("details").toString().toStdString(),
                  c.details.toStdString());
    }
}

TEST_F(ServerTables, AUserNeverReachesAnotherUsersRows)
{
    const User ada = signUp("ada@example.com");
    const User bob = signUp("bob@example.com");
    const QJsonObject adas = account(ada, "g-1");
    const QString byId = "/rest/v1/connected_accounts?id=eq." + adas.value("id").toString();

    EXPECT_TRUE(rows(bob, "/rest/v1/connected_accounts").isEmpty());
    EXPECT_TRUE(rows(bob, "/rest/v1/connected_accounts?user_id=eq." + ada.id).isEmpty());
    EXPECT_TRUE(rows(ada, "/rest/v1/users").isEmpty());

    // Updates and deletes of someone else's row match nothing.
    EXPECT_EQ(
        server.request("PATCH", byId, QJsonDocument(QJsonObject{{"status", "error"}}), bob.token)
            .status,
        204);
    EXPECT_EQ(server.request("DELETE", byId, {}, bob.token).status, 204);
    ASSERT_EQ(rows(ada, byId).size(), 1);
    EXPECT_EQ(rows(ada, byId).first().toObject().value("status").toString(), "ok");

    // Writing a row in someone else's name, or moving one to them, is refused.
    const QJsonObject theirs{
        {"user_id", ada.id}, {"provider", "slack"}, {"provider_account_id", "T1"}};
    EXPECT_EQ(post(bob, "/rest/v1/connected_accounts", theirs).object().value("code").toString(),
              "42501");
    EXPECT_EQ(
        server.request("PATCH", byId, QJsonDocument(QJsonObject{{"user_id", bob.id}}), ada.token)
            .status,
        403);
    // Tokens only attach to one's own account, and an upsert cannot take over another's row.
    const QJsonObject tokens{{"account_id", adas.value("id")},
                             {"access_token_encrypted", "stolen"}};
    EXPECT_EQ(post(bob, "/rest/v1/account_tokens", tokens).object().value("code").toString(),
              "23503");
    const QJsonObject bobs = account(bob, "g-2");
    post(ada, "/rest/v1/account_tokens",
         {{"account_id", adas.value("id")}, {"access_token_encrypted", "A"}});
    EXPECT_EQ(post(bob, "/rest/v1/user_streaks?on_conflict=user_id", {{"user_id", bob.id}}, kMerge)
                  .status,
              201);
    EXPECT_EQ(post(bob, "/rest/v1/account_tokens?on_conflict=account_id",
                   {{"account_id", adas.value("id")}, {"access_token_encrypted", "B"}}, kMerge)
                  .status,
              409);
    Q_UNUSED(bobs);
    // An upsert naming another user's row by its id neither overwrites nor re-owns it.
    const auto takeover = post(
        bob, "/rest/v1/connected_accounts?on_conflict=id",
        {{"id", adas.value("id")}, {"provider", "slack"}, {"provider_account_id", "T9"}}, kMerge);
    EXPECT_EQ(takeover.status, 403);
    EXPECT_EQ(takeover.object().value("code").toString(), "42501");
    ASSERT_EQ(rows(ada, byId).size(), 1);
    EXPECT_EQ(rows(ada, byId).first().toObject().value("provider_account_id").toString(), "g-1");

    // The anon key alone sees nothing and writes nothing.
    EXPECT_TRUE(server.request("GET", "/rest/v1/connected_accounts").json().array().isEmpty());
    EXPECT_EQ(server.request("PATCH", byId, QJsonDocument(QJsonObject{{"status", "error"}})).status,
              204);
    EXPECT_EQ(server.request("DELETE", byId).status, 204);
    ASSERT_EQ(rows(ada, byId).size(), 1);
    EXPECT_EQ(rows(ada, byId).first().toObject().value("status").toString(), "ok");
    EXPECT_EQ(
        server.request("POST", "/rest/v1/users", QJsonDocument(QJsonObject{{"email", "x"}})).status,
        401);
}

TEST_F(ServerTables, UsersRowIsKeyedByTheUserAndUpdatesOfNoRowAreNoError)
{
    const User ada = signUp("ada@example.com");
    const QString mine = "/rest/v1/users?id=eq." + ada.id.toUpper();
    const auto none = server.request(
        "PATCH", mine, QJsonDocument(QJsonObject{{"onboarding_step", "intent_captured"}}),
        ada.token);
    EXPECT_EQ(none.status, 204);
    EXPECT_EQ(post(ada, "/rest/v1/users",
                   {{"id", ada.id.toUpper()},
                    {"email", "ada@example.com"},
                    {"created_at", "2026-12-14T09:00:00Z"}})
                  .status,
              201);
    // An update with nothing to set changes nothing and is no error.
    EXPECT_EQ(server.request("PATCH", mine, QJsonDocument(QJsonObject{}), ada.token).status, 204);
    server.request(
        "PATCH", mine,
        QJsonDocument(QJsonObject{{"onboarding_step", "dashboard_unlocked"},
                                  {"onboarding_completed_at", "2026-12-14T10:30:00.250"}}),
        ada.token);
    const QJsonObject row =
        rows(ada, mine + "&select=onboarding_step,onboarding_completed_at").first().toObject();
    EXPECT_EQ(row.value("onboarding_step").toString(), "dashboard_unlocked");
    EXPECT_EQ(row.value("onboarding_completed_at").toString(), "2026-12-14T10:30:00.250+00:00");
}

TEST_F(ServerTables, DeletingAnAccountTakesItsTokensAlong)
{
    const User ada = signUp("ada@example.com");
    const QJsonObject row = account(ada, "g-1");
    post(ada, "/rest/v1/account_tokens",
         {{"account_id", row.value("id")}, {"access_token_encrypted", "A"}});
    const auto deleted =
        server.request("DELETE", "/rest/v1/connected_accounts?id=eq." + row.value("id").toString(),
                       {}, ada.token, kRepresentation);
    EXPECT_EQ(deleted.status, 200);
    EXPECT_EQ(deleted.json().array().first().toObject().value("provider_account_id").toString(),
              "g-1");
    EXPECT_TRUE(rows(ada, "/rest/v1/account_tokens").isEmpty());
}

TEST_F(ServerTables, NamesAndValuesAreCheckedAgainstTheSchema)
{
    const User ada = signUp("ada@example.com");
    struct Case
    {
        const char* name;
        QByteArray method;
        QString path;
        QJsonObject body;
        int status;
        QString code;
    };
    const QList<Case> cases{
        {"unknown table", "GET", "/rest/v1/auth_users", {}, 404, "42P01"},
        {"unknown column in select",
         "GET",
         "/rest/v1/users?select=id;drop%20table%20users",
         {},
         400,
         "42703"},
        {"unknown filter column", "GET", "/rest/v1/users?%22id%22%20or%201=eq.1", {}, 400, "42703"},
        {"unknown operator", "GET", "/rest/v1/users?id=like.x", {}, 400, "PGRST100"},
        {"malformed uuid",
         "GET",
         "/rest/v1/users?id=eq.1%27%20or%20%271%27=%271",
         {},
         400,
         "22P02"},
        {"unknown column in body",
         "POST",
         "/rest/v1/user_streaks",
         {{"streak", 1}},
         400,
         "PGRST204"},
        {"wrong value type",
         "POST",
         "/rest/v1/user_streaks",
         {{"current_streak", "many"}},
         400,
         "22P02"},
        {"missing required column",
         "POST",
         "/rest/v1/connected_accounts",
         {{"provider", "google"}},
         400,
         "23502"},
        {"conflict target that is no unique key",
         "POST",
         "/rest/v1/user_streaks?on_conflict=current_streak",
         {{"current_streak", 1}},
         400,
         "42P10"},
    };
    for (const Case& c : cases) {
        const auto reply = server.request(
            c.method, c.path, c.body.isEmpty() ? QJsonDocument() : QJsonDocument(c.body), ada.token,
            {{"Prefer", "resolution=merge-duplicates"}});
        EXPECT_EQ(reply.status, c.status) << c.name << ' ' << reply.body.constData();
        EXPECT_EQ(reply.object().value("code").toString(), c.code) << c.name;
        EXPECT_TRUE(reply.object().contains("message")) << c.name;
    }
    const auto listPatch =
        server.request("PATCH", "/rest/v1/users", QJsonDocument(QJsonArray{}), ada.token);
    EXPECT_EQ(listPatch.status, 400);
    EXPECT_EQ(listPatch.object().value("code").toString(), "PGRST102");
    // Quotes in values are data, not SQL.
    const QString tricky = "x'); DROP TABLE users; --";
    post(ada, "/rest/v1/users", {{"email", tricky}});
    EXPECT_EQ(rows(ada, "/rest/v1/users").first().toObject().value("email").toString(), tricky);
}

TEST_F(ServerTables, Int8ValuesAreStoredAsSentOrRefusedNeverRounded)
{
    const User ada = signUp("ada@example.com");
    struct Case
    {
        const char* literal;
        /// 0 means refused.
        qint64 stored;
    };
    const QList<Case> cases{
        {"9007199254740993", 9007199254740993},
        {"-9007199254740993", -9007199254740993},
        {"9.007199254740993e15", 9007199254740993},
        {"9007199254740993.0", 9007199254740993},
        {"9223372036854775807", 9223372036854775807},
        {"9007199254740993.5", 0},
        {"9223372036854775808", 0},
        {"1e19", 0},
    };
    for (const Case& c : cases) {
        const QByteArray row =
            "\"user_id\":\"" + ada.id.toUtf8() + "\",\"current_streak\":" + c.literal;
        // As one object, as an array, and as a change of the stored row.
        const QList<QPair<QByteArray, QByteArray>> forms{
            {"POST", "{" + row + "}"},
            {"POST", "[{\"longest_streak\":1," + row + "}]"},
            {"PATCH", "{\"current_streak\":" + QByteArray(c.literal) + "}"}};
        for (const auto& [method, body] : forms) {
            const QString path = method == "POST" ? "/rest/v1/user_streaks?on_conflict=user_id"
                                                  : "/rest/v1/user_streaks?user_id=eq." + ada.id;
            const auto reply = server.requestText(method, path, body, ada.token, kMerge);
            SCOPED_TRACE(body.toStdString());
            if (c.stored == 0) {
                EXPECT_EQ(reply.status, 400) << reply.body.constData();
                continue;
            }
            EXPECT_LT(reply.status, 300) << reply.body.constData();
            const QJsonObject saved =
                rows(ada, "/rest/v1/user_streaks?select=*").first().toObject();
            EXPECT_EQ(saved.value("current_streak").toInteger(), c.stored);
            ASSERT_EQ(post(ada, "/rest/v1/user_streaks?on_conflict=user_id",
                           {{"user_id", ada.id}, {"current_streak", 0}}, kMerge)
                          .status,
                      201);
        }
    }
}

TEST_F(ServerTables, HeadAnswersWithoutABodySoTheConnectionStaysInStep)
{
    QTcpSocket socket;
    socket.connectToHost(server.baseUrl().host(), quint16(server.baseUrl().port()));
    ASSERT_TRUE(socket.waitForConnected(5000));
    const QByteArray key = server.anonKey().toUtf8();
    const auto ask = [&](const QByteArray& method) {
        socket.write(method +
                     " /rest/v1/connected_accounts?select=id HTTP/1.1\r\nHost: ovra\r\n"
                     "apikey: " +
                     key + "\r\n\r\n");
    };
    QByteArray received;
    const auto readUntil = [&](const std::function<bool()>& done) {
        return QTest::qWaitFor([&] {
            received += socket.readAll();
            return done();
        });
    };

    ask("HEAD");
    ASSERT_TRUE(readUntil([&] { return received.contains("\r\n\r\n"); }));
    ask("GET");
    ASSERT_TRUE(readUntil([&] { return received.endsWith("[]"); })) << received.constData();

    const qsizetype headEnd = received.indexOf("\r\n\r\n") + 4;
    EXPECT_TRUE(received.startsWith("HTTP/1.1 200"));
    EXPECT_TRUE(received.mid(headEnd).startsWith("HTTP/1.1 200")) << received.constData();
}

TEST_F(ServerTables, AClashOnAnotherUniqueKeyNamesThatKey)
{
    const User ada = signUp("ada@example.com");
    account(ada, "g-1");
    const QJsonObject second = account(ada, "g-2");
    const auto clash = server.request(
        "PATCH", "/rest/v1/connected_accounts?id=eq." + second.value("id").toString(),
        QJsonDocument(QJsonObject{{"provider_account_id", "g-1"}}), ada.token);
    EXPECT_EQ(clash.status, 409);
    EXPECT_EQ(clash.object().value("code").toString(), "23505");
    EXPECT_TRUE(clash.object().value("message").toString().contains(
        "connected_accounts_user_id_provider_provider_account_id_key"))
        << clash.body.constData();
}

// A store the last version left (no streak rule yet) is brought up to date at the next start:
// from then on a streak write never takes the row back.
TEST(ServerStore, AStoreOfTheLastVersionGainsTheStreakRule)
{
    QTemporaryDir dir;
    ServerFixture::Options options;
    options.configure = [&](ovra::server::ServerOptions& o) {
        o.databasePath = dir.filePath("ovra-server.sqlite");
    };
    {
        ServerFixture last(options);
        ASSERT_TRUE(last.isRunning());
        last.server().database().exec("DROP TRIGGER user_streaks_never_back");
        last.server().database().setUserVersion(2);
    }
    ServerFixture server(options);
    ASSERT_TRUE(server.isRunning());
    const QJsonObject session = server.signUp("ada@example.com", "secret-pass");
    const QString token = session.value("access_token").toString();
    const QString ada = session.value("user").toObject().value("id").toString();
    const auto write = [&](int current, const char* last) {
        return server.request("POST", "/rest/v1/user_streaks?on_conflict=user_id",
                              QJsonDocument(QJsonObject{{"user_id", ada},
                                                        {"current_streak", current},
                                                        {"longest_streak", current},
                                                        {"last_completion_date", last}}),
                              token, kMerge);
    };
    ASSERT_EQ(write(12, "2026-06-08").status, 201);
    const auto late = write(1, "2026-06-07");
    ASSERT_EQ(late.status, 201) << late.body.constData();
    const QJsonObject row = late.json().array().first().toObject();
    EXPECT_EQ(row.value("current_streak").toInt(), 12);
    EXPECT_EQ(row.value("last_completion_date").toString().toStdString(), "2026-06-08");
}

TEST(ServerConnections, OversizedBodiesAreRefusedBeforeTheyAreRead)
{
    ServerFixture server(ServerFixture::Options{
        .configure = [](ovra::server::ServerOptions& o) { o.maxBodyBytes = 1000; }});
    const QJsonObject session = server.signUp("ada@example.com", "secret-pass");
    const QByteArray token = session.value("access_token").toString().toUtf8();
    QByteArray atLimit = R"({"current_streak":1)";
    atLimit += QByteArray(999 - atLimit.size(), ' ') + '}';
    struct Case
    {
        const char* name;
        QByteArray headers;
        QByteArray body;
        QByteArray status;
    };
    const QList<Case> cases{
        {"announced above the limit", "Content-Length: 1001\r\n", {}, "HTTP/1.1 413"},
        {"announced in chunks", "Transfer-Encoding: chunked\r\n", {}, "HTTP/1.1 411"},
        {"at the limit", "Content-Length: 1000\r\n", atLimit, "HTTP/1.1 201"},
    };
    for (const Case& c : cases) {
        QTcpSocket socket;
        socket.connectToHost(server.baseUrl().host(), quint16(server.baseUrl().port()));
        ASSERT_TRUE(socket.waitForConnected(5000));
        // A refused body is never sent: the answer comes without waiting for it.
        socket.write("POST /rest/v1/user_streaks HTTP/1.1\r\nHost: ovra\r\napikey: " +
                     server.anonKey().toUtf8() + "\r\nAuthorization: Bearer " + token +
                     "\r\nContent-Type: application/json\r\n" + c.headers + "\r\n" + c.body);
        QByteArray received;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            received += socket.readAll();
            return received.contains("\r\n\r\n");
        })) << c.name;
        EXPECT_TRUE(received.startsWith(c.status)) << c.name << ' ' << received.constData();
    }
}

TEST(ServerConnections, AnIdleConnectionIsClosed)
{
    ServerFixture server(ServerFixture::Options{
        .configure = [](ovra::server::ServerOptions& o) { o.idleTimeoutSeconds = 1; }});
    QTcpSocket silent, halfway;
    for (QTcpSocket* socket : {&silent, &halfway}) {
        socket->connectToHost(server.baseUrl().host(), quint16(server.baseUrl().port()));
        ASSERT_TRUE(socket->waitForConnected(5000));
    }
    halfway.write("GET /rest/v1/users HTTP/1.1\r\nHost: ovra\r\n");
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return silent.state() == QAbstractSocket::UnconnectedState &&
                   halfway.state() == QAbstractSocket::UnconnectedState;
        },
        5000));
    EXPECT_GE(waited.elapsed(), 900);
}
