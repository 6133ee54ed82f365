// Accounts of ovra-server over raw HTTP: sign-up with and without confirmation, the password and
// refresh grants, sign-out, token checks.
#include "ServerFixture.h"

#include "JwtCodec.h"
#include "MailOutbox.h"
#include "PasswordHasher.h"
#include "Sqlite.h"
#include "ThreadCpuTimer.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using ovra::test::ServerFixture;

namespace {
QJsonDocument body(const QJsonObject& o)
{
    return QJsonDocument(o);
}

QString errorCode(const ServerFixture::Reply& reply)
{
    return reply.object().value("error_code").toString();
}

ServerFixture::Reply refresh(ServerFixture& server, const QString& token)
{
    return server.request("POST", "/auth/v1/token?grant_type=refresh_token",
                          body({{"refresh_token", token}}));
}
} // namespace

TEST(ServerAuth, SignUpWithoutConfirmationReturnsASessionForTheUser)
{
    ServerFixture server;
    ASSERT_TRUE(server.isRunning());
    const QJsonObject session = server.signUp("Ada@Example.com", "secret-pass");
    EXPECT_EQ(session.value("token_type").toString(), "bearer");
    EXPECT_EQ(session.value("expires_in").toInt(), 3600);
    EXPECT_FALSE(session.value("refresh_token").toString().isEmpty());
    const QJsonObject user = session.value("user").toObject();
    EXPECT_EQ(user.value("email").toString(), "ada@example.com");

    const auto me =
        server.request("GET", "/auth/v1/user", {}, session.value("access_token").toString());
    EXPECT_EQ(me.status, 200);
    EXPECT_EQ(me.object().value("id"), user.value("id"));
    EXPECT_EQ(me.object().value("role").toString(), "authenticated");

    const QJsonObject again = server.signIn("ada@example.com", "secret-pass");
    EXPECT_EQ(again.value("user").toObject().value("id"), user.value("id"));
}

TEST(ServerAuth, SignUpWithConfirmationWaitsForTheMailedLink)
{
    ServerFixture server(ServerFixture::Options{.requireConfirmation = true});
    const QJsonObject answer = server.signUp("grace@example.com", "secret-pass");
    EXPECT_FALSE(answer.contains("access_token"));
    EXPECT_EQ(answer.value("email").toString(), "grace@example.com");
    EXPECT_TRUE(answer.contains("confirmation_sent_at"));

    const auto early =
        server.request("POST", "/auth/v1/token?grant_type=password",
                       body({{"email", "grace@example.com"}, {"password", "secret-pass"}}));
    EXPECT_EQ(early.status, 400);
    EXPECT_EQ(errorCode(early), "email_not_confirmed");
    EXPECT_EQ(early.object().value("msg").toString(), "Email not confirmed");

    const QUrl link = server.confirmationLink("grace@example.com");
    ASSERT_TRUE(link.isValid());
    // Opened in a browser: no apikey, no Authorization.
    const auto confirm = server.request("GET", link.path() + "?" + link.query(QUrl::FullyEncoded),
                                        {}, {}, {{"apikey", ""}, {"Authorization", ""}});
    EXPECT_EQ(confirm.status, 200) << confirm.body.constData();
    // The link works once.
    EXPECT_EQ(server.request("GET", link.path() + "?" + link.query(QUrl::FullyEncoded)).status,
              403);
    EXPECT_TRUE(server.signIn("grace@example.com", "secret-pass").contains("access_token"));
}

TEST(ServerAuth, RefusedRequestsCarryTheErrorCodeAndMessage)
{
    ServerFixture server;
    server.signUp("ada@example.com", "secret-pass");
    struct Case
    {
        const char* name;
        QString path;
        QJsonObject body;
        int status;
        QString code;
        QString message;
    };
    const QString signup = "/auth/v1/signup";
    const QString grant = "/auth/v1/token?grant_type=password";
    const QList<Case> cases{
        {"wrong password",
         grant,
         {{"email", "ada@example.com"}, {"password", "nope-nope"}},
         400,
         "invalid_credentials",
         "Invalid login credentials"},
        {"unknown address",
         grant,
         {{"email", "bob@example.com"}, {"password", "secret-pass"}},
         400,
         "invalid_credentials",
         "Invalid login credentials"},
        {"weak password",
         signup,
         {{"email", "bob@example.com"}, {"password", "abc"}},
         422,
         "weak_password",
         "Password should be at least 6 characters."},
        {"existing user",
         signup,
         {{"email", "ADA@example.com"}, {"password", "secret-pass"}},
         422,
         "user_already_exists",
         "User already registered"},
        {"malformed address",
         signup,
         {{"email", "not-an-address"}, {"password", "secret-pass"}},
         400,
         "validation_failed",
         "Unable to validate email address: invalid format"},
        {"unknown grant", "/auth/v1/token?grant_type=magic", {}, 400, "unsupported_grant_type", {}},
    };
    for (const QString& path : {QStringLiteral("/auth/v1/recover"), signup, grant}) {
        const auto reply =
            server.request("POST", path, {}, {}, {{"Content-Type", "application/json"}});
        EXPECT_EQ(reply.status, 400) << qPrintable(path);
        EXPECT_EQ(errorCode(reply), "bad_json") << qPrintable(path);
    }
    for (const Case& c : cases) {
        const auto reply = server.request("POST", c.path, body(c.body));
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(errorCode(reply), c.code) << c.name;
        EXPECT_EQ(reply.object().value("error").toString(), c.code) << c.name;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(reply.object().value("msg").toString(), c.message) << c.name;
            EXPECT_EQ(reply.object().value("error_description").toString(), c.message) << c.name;
        }
    }
}

TEST(ServerAuth, RefreshRotatesAndALostAnswerIsRepeatedOnlyWithinTheReuseWindow)
{
    ovra::ManualClock clock;
    ServerFixture server(ServerFixture::Options{.clock = &clock});
    const QJsonObject first = server.signUp("ada@example.com", "secret-pass");
    const QString original = first.value("refresh_token").toString();

    const auto rotated = refresh(server, original);
    ASSERT_EQ(rotated.status, 200);
    const QString next = rotated.object().value("refresh_token").toString();
    EXPECT_NE(next, original);
    EXPECT_EQ(rotated.object().value("user").toObject().value("id"),
              first.value("user").toObject().value("id"));
    const QString access = rotated.object().value("access_token").toString();
    EXPECT_EQ(server.request("GET", "/auth/v1/user", {}, access).status, 200);

    // The answer was lost and the client retries with the old token: the same new session.
    clock.advance(10);
    const auto retried = refresh(server, original);
    ASSERT_EQ(retried.status, 200) << retried.body.constData();
    EXPECT_EQ(retried.object().value("refresh_token").toString(), next);
    EXPECT_EQ(refresh(server, next).status, 200);

    // Once the new token was used in turn, the old one is a replay: the session ends.
    const auto replay = refresh(server, original);
    EXPECT_EQ(replay.status, 400);
    EXPECT_EQ(errorCode(replay), "refresh_token_already_used");
    EXPECT_EQ(server.request("GET", "/auth/v1/user", {}, access).status, 403);
    EXPECT_EQ(errorCode(refresh(server, "never-issued")), "refresh_token_not_found");

    // Past the window a reused token ends the session too, the newest token included.
    const QJsonObject other = server.signIn("ada@example.com", "secret-pass");
    const QString start = other.value("refresh_token").toString();
    const QString newest = refresh(server, start).object().value("refresh_token").toString();
    clock.advance(11);
    EXPECT_EQ(errorCode(refresh(server, start)), "refresh_token_already_used");
    EXPECT_EQ(errorCode(refresh(server, newest)), "refresh_token_already_used");
}

TEST(ServerAuth, ARefreshTokenUnusedForItsLifetimeExpires)
{
    ovra::ManualClock clock;
    ServerFixture server(
        ServerFixture::Options{.clock = &clock, .configure = [](ovra::server::ServerOptions& o) {
                                   o.refreshTokenLifetimeSeconds = 100;
                               }});
    const QString kept =
        server.signUp("ada@example.com", "secret-pass").value("refresh_token").toString();
    const QString stale =
        server.signIn("ada@example.com", "secret-pass").value("refresh_token").toString();
    clock.advance(100);
    const QString renewed = refresh(server, kept).object().value("refresh_token").toString();
    EXPECT_FALSE(renewed.isEmpty());
    clock.advance(1);
    const auto expired = refresh(server, stale);
    EXPECT_EQ(expired.status, 400);
    EXPECT_EQ(errorCode(expired), "session_expired");
    EXPECT_EQ(refresh(server, renewed).status, 200);
}

TEST(ServerAuth, PasswordChangeAndRecoveryEndTheOtherSessions)
{
    ServerFixture server;
    const QJsonObject here = server.signUp("ada@example.com", "secret-pass");
    const QJsonObject there = server.signIn("ada@example.com", "secret-pass");
    const QString hereToken = here.value("access_token").toString();
    const QString thereToken = there.value("access_token").toString();
    ASSERT_EQ(server.request("PUT", "/auth/v1/user", body({{"password", "new-secret"}}), hereToken)
                  .status,
              200);
    EXPECT_EQ(refresh(server, there.value("refresh_token").toString()).status, 400);
    const auto signedOut = server.request("GET", "/auth/v1/user", {}, thereToken);
    EXPECT_EQ(signedOut.status, 403);
    EXPECT_EQ(errorCode(signedOut), "session_not_found");
    EXPECT_EQ(server.request("GET", "/rest/v1/users", {}, thereToken).status, 401);
    // The session that changed the password goes on.
    EXPECT_EQ(server.request("GET", "/auth/v1/user", {}, hereToken).status, 200);
    EXPECT_EQ(refresh(server, here.value("refresh_token").toString()).status, 200);

    // Recovery signs out every session, the one that asked included.
    server.request("POST", "/auth/v1/recover", body({{"email", "ada@example.com"}}));
    const QString code =
        server.server().outbox().messages().last().split('\n', Qt::SkipEmptyParts).last();
    const auto recovered =
        server.request("POST", "/auth/v1/verify", body({{"type", "recovery"}, {"token", code}}));
    ASSERT_EQ(recovered.status, 200);
    EXPECT_EQ(server.request("GET", "/auth/v1/user", {}, hereToken).status, 403);
    EXPECT_EQ(server
                  .request("GET", "/auth/v1/user", {},
                           recovered.object().value("access_token").toString())
                  .status,
              200);
}

TEST(ServerAuth, ASignedOutSessionsAccessTokenIsRefused)
{
    ServerFixture server;
    const QString token =
        server.signUp("ada@example.com", "secret-pass").value("access_token").toString();
    EXPECT_EQ(server.request("POST", "/auth/v1/logout?scope=local", {}, token).status, 204);
    const auto me = server.request("GET", "/auth/v1/user", {}, token);
    EXPECT_EQ(me.status, 403);
    EXPECT_EQ(errorCode(me), "session_not_found");
    EXPECT_EQ(server.request("GET", "/rest/v1/users", {}, token).status, 401);
}

TEST(ServerAuth, EveryRequestNeedsTheApiKeyItself)
{
    ServerFixture server;
    const QString token =
        server.signUp("ada@example.com", "secret-pass").value("access_token").toString();
    struct Case
    {
        const char* name;
        QByteArray apikey;
        QString message;
    };
    const QList<Case> cases{{"no apikey", "", "No API key found in request"},
                            {"unknown apikey", "not-the-key", "Invalid API key"},
                            {"a user token as apikey", token.toUtf8(), "Invalid API key"}};
    for (const Case& c : cases)
        for (const QString path : {"/rest/v1/users", "/auth/v1/user"}) {
            const auto reply = server.request("GET", path, {}, token, {{"apikey", c.apikey}});
            EXPECT_EQ(reply.status, 401) << c.name << ' ' << qPrintable(path);
            EXPECT_EQ(reply.object().value("message").toString(), c.message) << c.name;
        }
    // The key may also travel as a query item.
    EXPECT_EQ(server
                  .request("GET", "/rest/v1/users?apikey=" + server.anonKey(), {}, token,
                           {{"apikey", ""}})
                  .status,
              200);
}

TEST(ServerAuth, GlobalSignOutRevokesEveryRefreshToken)
{
    ServerFixture server;
    const QJsonObject a = server.signUp("ada@example.com", "secret-pass");
    const QJsonObject b = server.signIn("ada@example.com", "secret-pass");
    const auto out = server.request("POST", "/auth/v1/logout?scope=global", {},
                                    a.value("access_token").toString());
    EXPECT_EQ(out.status, 204);
    EXPECT_EQ(refresh(server, a.value("refresh_token").toString()).status, 400);
    EXPECT_EQ(refresh(server, b.value("refresh_token").toString()).status, 400);
    EXPECT_EQ(server.request("POST", "/auth/v1/logout", {}, "not-a-token").status, 401);
}

TEST(ServerAuth, ExpiredForgedOrMissingCredentialsAreRefused)
{
    ovra::ManualClock clock;
    ServerFixture server(ServerFixture::Options{.accessTokenLifetimeSeconds = 60, .clock = &clock});
    const QString token =
        server.signUp("ada@example.com", "secret-pass").value("access_token").toString();
    ASSERT_EQ(server.request("GET", "/rest/v1/users", {}, token).status, 200);

    // Same header and claims, signature of another key; and an unsigned token.
    QStringList parts = token.split('.');
    const QString forged = parts[0] + '.' + parts[1] + ".c2lnbmF0dXJlLW9mLWFub3RoZXIta2V5";
    // The right signature with one more character after it.
    const QString longer = token + 'A';
    const QString unsigned_ = QString::fromLatin1(QByteArray(R"({"alg":"none","typ":"JWT"})")
                                                      .toBase64(QByteArray::Base64UrlEncoding |
                                                                QByteArray::OmitTrailingEquals)) +
                              '.' + parts[1] + '.';
    for (const QString& bad : {forged, unsigned_, longer}) {
        const auto reply = server.request("GET", "/rest/v1/users", {}, bad);
        EXPECT_EQ(reply.status, 401) << qPrintable(bad) << reply.body.constData();
        EXPECT_EQ(reply.object().value("code").toString(), "PGRST301");
    }

    // A token is good until its "exp" second begins.
    clock.advance(59);
    EXPECT_EQ(server.request("GET", "/rest/v1/users", {}, token).status, 200);
    clock.advance(1);
    EXPECT_EQ(server.request("GET", "/rest/v1/users", {}, token).status, 401);
    clock.advance(1);
    const auto expired = server.request("GET", "/rest/v1/users", {}, token);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.object().value("code").toString(), "PGRST303");
    EXPECT_EQ(server.request("GET", "/auth/v1/user", {}, token).status, 401);

    const auto noKey = server.request("GET", "/rest/v1/users", {}, {},
                                      {{"apikey", "wrong"}, {"Authorization", "Bearer wrong"}});
    EXPECT_EQ(noKey.status, 401);
    EXPECT_EQ(noKey.object().value("message").toString(), "Invalid API key");
}

TEST(ServerAuth, PasswordsAndRefreshTokensAreStoredOnlyAsHashes)
{
    ServerFixture server;
    const QJsonObject session = server.signUp("ada@example.com", "secret-pass");
    auto users = server.server().database().prepare("SELECT password_hash FROM auth_users");
    ASSERT_TRUE(users.step());
    const QString stored = users.text(0);
    EXPECT_TRUE(stored.startsWith("pbkdf2-sha256$"));
    EXPECT_FALSE(stored.contains("secret-pass"));
    auto tokens = server.server().database().prepare("SELECT token_hash FROM auth_refresh_tokens");
    ASSERT_TRUE(tokens.step());
    EXPECT_NE(tokens.text(0), session.value("refresh_token").toString());
    EXPECT_EQ(tokens.text(0).size(), 64);
}

TEST(ServerAuth, RecoveryMailSignsInAndAllowsANewPassword)
{
    ServerFixture server;
    server.signUp("ada@example.com", "secret-pass");
    EXPECT_EQ(
        server.request("POST", "/auth/v1/recover", body({{"email", "ada@example.com"}})).status,
        200);
    // Unknown addresses get the same answer and no mail.
    EXPECT_EQ(
        server.request("POST", "/auth/v1/recover", body({{"email", "bob@example.com"}})).status,
        200);
    const QStringList mails = server.server().outbox().messages();
    ASSERT_EQ(mails.size(), 1);
    const QString code = mails.first().split('\n', Qt::SkipEmptyParts).last().trimmed();

    const auto session =
        server.request("POST", "/auth/v1/verify", body({{"type", "recovery"}, {"token", code}}));
    ASSERT_EQ(session.status, 200);
    const QString token = session.object().value("access_token").toString();
    EXPECT_EQ(
        server.request("PUT", "/auth/v1/user", body({{"password", "new-secret"}}), token).status,
        200);
    EXPECT_TRUE(server.signIn("ada@example.com", "new-secret").contains("access_token"));
    EXPECT_FALSE(server.signIn("ada@example.com", "secret-pass").contains("access_token"));
}

TEST(JwtCodec, ExpiryIsComparedWithoutOverflow)
{
    const ovra::server::JwtCodec codec("a-secret-of-thirty-two-bytes-or-more");
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    struct Case
    {
        const char* name;
        double exp;
        bool valid;
    };
    const QList<Case> cases{{"a second ago", 1'799'999'999.0, false},
                            {"this second", 1'800'000'000.0, false},
                            {"next second", 1'800'000'001.0, true},
                            {"2^63", 9223372036854775808.0, true},
                            {"far beyond", 1e300, true},
                            {"far before", -1e300, false}};
    for (const Case& c : cases) {
        const auto verified = codec.verify(codec.sign(QJsonObject{{"exp", c.exp}}), now);
        EXPECT_EQ(verified.claims.has_value(), c.valid) << c.name;
    }
}

TEST(ServerAuth, SignInsHashOffTheServingThreadAndAreLimitedPerAddress)
{
    // Real hashing cost, so that hashing 20 sign-ins on the serving thread would stand out.
    constexpr int kIterations = 200000;
    ServerFixture server(ServerFixture::Options{.configure = [](ovra::server::ServerOptions& o) {
        o.passwordIterations = kIterations;
        o.signInAttemptsPerWindow = 20;
    }});
    const QString token =
        server.signUp("ada@example.com", "secret-pass").value("access_token").toString();
    // The server serves on this thread: what one hash costs it here, in CPU time, which a loaded
    // machine does not stretch.
    const ovra::server::PasswordHasher hasher(kIterations);
    const ovra::test::ThreadCpuTimer oneHash;
    hasher.hash("secret-pass");
    const long long hashMs = std::max(1LL, oneHash.elapsedMs());

    QNetworkAccessManager network;
    QNetworkRequest request(
        QUrl(server.baseUrl().toString() + "/auth/v1/token?grant_type=password"));
    request.setRawHeader("apikey", server.anonKey().toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const QByteArray wrong = R"({"email":"ada@example.com","password":"wrong-pass"})";
    const ovra::test::ThreadCpuTimer serving;
    std::vector<std::unique_ptr<QNetworkReply>> signIns;
    for (int i = 0; i < 20; ++i)
        signIns.emplace_back(network.post(request, wrong));
    QSignalSpy sent(signIns.front().get(), &QNetworkReply::requestSent);
    ASSERT_TRUE(sent.wait(10000));

    // Other requests are answered while the sign-ins hash.
    EXPECT_EQ(server.request("GET", "/rest/v1/users?select=id", {}, token).status, 200);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::none_of(signIns.begin(), signIns.end(),
                                [](const auto& r) { return r->isRunning(); });
        },
        60000));
    // Serving 20 sign-ins takes this thread far less than hashing them would.
    EXPECT_LT(serving.elapsedMs(), 5 * hashMs) << "one hash: " << hashMs << " ms";
    for (const auto& reply : signIns)
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
    // The 21st attempt from this address within the window is refused without hashing.
    const auto limited = server.request("POST", "/auth/v1/token?grant_type=password",
                                        QJsonDocument::fromJson(wrong));
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(errorCode(limited), "over_request_rate_limit");
}
