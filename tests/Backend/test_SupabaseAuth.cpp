#include "SupabaseAuth.h"

#include "AuthViewModel.h"
#include "Await.h"
#include "BackendKit.h"
#include "EndedSessions.h"
#include "HoldingRelay.h"
#include "HttpFake.h"
#include "Json.h"
#include "ServerFixture.h"
#include "Sqlite.h"
#include "SupabaseError.h"
#include "UserDefaults.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using ovra::AuthChangeEvent;
using ovra::SupabaseAuth;
using ovra::SupabaseError;

namespace {

// Collects `expected` events from the stream, or fewer if no more arrive within 10 s.
std::vector<AuthChangeEvent> drain(ovra::AsyncQueue<ovra::AuthStateChange>& stream, size_t expected)
{
    std::vector<AuthChangeEvent> events;
    (void)QTest::qWaitFor(
        [&] {
            while (const auto change = stream.tryTake())
                events.push_back(change->event);
            return events.size() >= expected;
        },
        10000);
    return events;
}

template <typename T> SupabaseError errorOf(QCoro::Task<T> task)
{
    auto error = ovra::test::failureOf<SupabaseError>(std::move(task));
    if (!error) {
        ADD_FAILURE() << "no error thrown";
        return SupabaseError::notSignedIn();
    }
    return *error;
}

class SupabaseAuthTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()); }

    std::optional<QByteArray> stored()
    {
        return kit.keychain.load(QStringLiteral("com.ovra.supabase.auth"),
                                 SupabaseAuth::kStorageKey);
    }

    ovra::test::ServerFixture server;
    ovra::test::BackendKit kit;
    std::unique_ptr<ovra::SupabaseClient> client = kit.client(server.baseUrl(), server.anonKey());
    SupabaseAuth& auth = client->auth();
};

TEST_F(SupabaseAuthTest, SignUpOpensAStoredSession)
{
    const auto response = ovra::test::await(
        auth.signUp(QStringLiteral("new@example.com"), QStringLiteral("correct horse")));
    ASSERT_TRUE(response.session.has_value());
    EXPECT_EQ(response.user.email, QStringLiteral("new@example.com"));
    ASSERT_TRUE(stored().has_value());
    const auto restored = ovra::SupabaseSession::fromJson(ovra::json::parseObject(*stored()),
                                                          QDateTime::currentDateTimeUtc());
    EXPECT_EQ(restored, *response.session);
}

TEST(SupabaseAuthConfirmation, SignUpAwaitingConfirmationAnswersWithTheUserAlone)
{
    ovra::test::ServerFixture::Options options;
    options.requireConfirmation = true;
    ovra::test::ServerFixture server(options);
    ovra::test::BackendKit kit;
    auto client = kit.client(server.baseUrl(), server.anonKey());
    const auto response = ovra::test::await(
        client->auth().signUp(QStringLiteral("wait@example.com"), QStringLiteral("correct horse")));
    EXPECT_FALSE(response.session.has_value());
    EXPECT_FALSE(response.user.id.isNull());
    EXPECT_FALSE(client->auth().currentSession().has_value());
    EXPECT_FALSE(kit.storage.load(SupabaseAuth::kStorageKey).has_value());

    const SupabaseError error = errorOf(client->auth().signInWithPassword(
        QStringLiteral("wait@example.com"), QStringLiteral("correct horse")));
    EXPECT_EQ(error.code(), QStringLiteral("email_not_confirmed"));
}

TEST_F(SupabaseAuthTest, ErrorsCarryTheServiceCodeForTheFormsPhrases)
{
    server.signUp(QStringLiteral("taken@example.com"), QStringLiteral("correct horse"));
    struct Case
    {
        const char* name;
        std::function<QCoro::Task<>()> call;
        const char* code;
        const char* userText;
    };
    const Case cases[] = {
        {"wrong password",
         [&]() -> QCoro::Task<> {
             co_await auth.signInWithPassword(QStringLiteral("taken@example.com"),
                                              QStringLiteral("wrong horse"));
         },
         "invalid_credentials", "Invalid email or password"},
        {"existing user",
         [&]() -> QCoro::Task<> {
             co_await auth.signUp(QStringLiteral("taken@example.com"),
                                  QStringLiteral("correct horse"));
         },
         "user_already_exists", "An account with this email already exists"},
        {"weak password",
         [&]() -> QCoro::Task<> {
             co_await auth.signUp(QStringLiteral("weak@example.com"), QStringLiteral("abc"));
         },
         "weak_password", "Password is too weak. Use at least 8 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SupabaseError error = errorOf(c.call());
        EXPECT_EQ(error.kind(), SupabaseError::Kind::Api);
        EXPECT_EQ(error.code(), QString::fromLatin1(c.code));
        EXPECT_TRUE(error.description().contains(error.code()));
        EXPECT_EQ(ovra::AuthViewModel::userMessage(error.description()),
                  QString::fromLatin1(c.userText));
    }
    EXPECT_FALSE(auth.currentSession().has_value());
}

TEST_F(SupabaseAuthTest, StreamReportsTheStoredSessionThenEachChangeInOrder)
{
    auto stream = auth.subscribe();
    server.signUp(QStringLiteral("order@example.com"), QStringLiteral("correct horse"));
    ovra::test::await(auth.signInWithPassword(QStringLiteral("order@example.com"),
                                              QStringLiteral("correct horse")));
    ovra::test::await(auth.refreshSession());
    ovra::test::await(auth.signOut());
    const auto events = drain(*stream, 4);
    const std::vector<AuthChangeEvent> expected{
        AuthChangeEvent::InitialSession, AuthChangeEvent::SignedIn, AuthChangeEvent::TokenRefreshed,
        AuthChangeEvent::SignedOut};
    EXPECT_EQ(events, expected);
}

TEST_F(SupabaseAuthTest, ARefreshWhoseAnswerWasLostIsRetriedAndKeepsTheUserSignedIn)
{
    server.signUp(QStringLiteral("lost@example.com"), QStringLiteral("correct horse"));
    ovra::test::await(auth.signInWithPassword(QStringLiteral("lost@example.com"),
                                              QStringLiteral("correct horse")));
    const QString spent = auth.currentSession()->refreshToken;
    // The back end rotates the token, but its answer never reaches the client.
    const auto lost =
        server.request("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                       QJsonDocument(QJsonObject{{"refresh_token", spent}}));
    ASSERT_EQ(lost.status, 200);

    // The client tries again with the token it still holds, within the reuse window.
    const auto session = ovra::test::await(auth.refreshSession());
    EXPECT_EQ(session.refreshToken, lost.object().value("refresh_token").toString());
    EXPECT_TRUE(auth.currentSession().has_value());
    EXPECT_EQ(ovra::test::await(auth.user()).email, QStringLiteral("lost@example.com"));
}

TEST_F(SupabaseAuthTest, ARestartRestoresTheSession)
{
    server.signUp(QStringLiteral("again@example.com"), QStringLiteral("correct horse"));
    const auto session = ovra::test::await(auth.signInWithPassword(
        QStringLiteral("again@example.com"), QStringLiteral("correct horse")));

    auto restarted = kit.client(server.baseUrl(), server.anonKey());
    auto stream = restarted->auth().subscribe();
    const auto first = stream->tryTake();
    ASSERT_TRUE(first && first->session);
    EXPECT_EQ(first->event, AuthChangeEvent::InitialSession);
    EXPECT_EQ(first->session->user.id, session.user.id);
    // The restored token is accepted by the back end.
    EXPECT_EQ(ovra::test::await(restarted->auth().user()).id, session.user.id);
}

namespace {

// Runs `during` inside its first read, as the event loop may while the secret store answers.
struct ReadTurnsTheLoop : ovra::SessionStorage
{
    explicit ReadTurnsTheLoop(ovra::SessionStorage& inner) : inner(inner) {}
    QCoro::Task<> save(QString key, QByteArray data) override { return inner.save(key, data); }
    std::optional<QByteArray> load(const QString& key) override
    {
        if (const auto run = std::exchange(during, {}))
            run();
        return inner.load(key);
    }
    QCoro::Task<std::optional<QByteArray>> loadAsync(QString key) override
    {
        return inner.loadAsync(key);
    }
    QCoro::Task<> remove(QString key) override { return inner.remove(key); }

    ovra::SessionStorage& inner;
    std::function<void()> during;
};

} // namespace

TEST_F(SupabaseAuthTest, WhatAsksForTheSessionWhileTheStoredOneIsReadGetsTheStoredOne)
{
    server.signUp(QStringLiteral("nested@example.com"), QStringLiteral("correct horse"));
    const auto session = ovra::test::await(auth.signInWithPassword(
        QStringLiteral("nested@example.com"), QStringLiteral("correct horse")));

    ReadTurnsTheLoop storage(kit.storage);
    ovra::SupabaseClient restarted(server.baseUrl(), server.anonKey(), storage, kit.http,
                                   ovra::Clock::system());
    std::optional<ovra::SupabaseSession> meanwhile;
    storage.during = [&] { meanwhile = restarted.auth().currentSession(); };
    const auto first = restarted.auth().currentSession();
    ASSERT_TRUE(meanwhile.has_value()) << "asked during the read, it was told there is none";
    EXPECT_EQ(meanwhile->user.id, session.user.id);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->user.id, session.user.id);
}

TEST_F(SupabaseAuthTest, SignOutForgetsTheSessionAndRevokesItsRefreshToken)
{
    server.signUp(QStringLiteral("bye@example.com"), QStringLiteral("correct horse"));
    const auto session = ovra::test::await(auth.signInWithPassword(
        QStringLiteral("bye@example.com"), QStringLiteral("correct horse")));
    ovra::test::await(auth.signOut());
    EXPECT_FALSE(auth.currentSession().has_value());
    EXPECT_FALSE(stored().has_value());
    const auto reply = server.request(
        "POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
        QJsonDocument(QJsonObject{{QStringLiteral("refresh_token"), session.refreshToken}}));
    EXPECT_EQ(reply.status, 400);
}

TEST(SupabaseAuthExpiry, RefreshesBeforeTheAccessTokenExpires)
{
    ovra::test::ServerFixture::Options options;
    options.accessTokenLifetimeSeconds = 4;
    ovra::test::ServerFixture server(options);
    ovra::test::BackendKit kit;
    auto client = kit.client(server.baseUrl(), server.anonKey());
    SupabaseAuth::Timing timing;
    timing.refreshMargin = std::chrono::seconds(2);
    client->auth().setTiming(timing);
    auto stream = client->auth().subscribe();
    server.signUp(QStringLiteral("soon@example.com"), QStringLiteral("correct horse"));
    const auto first = ovra::test::await(client->auth().signInWithPassword(
        QStringLiteral("soon@example.com"), QStringLiteral("correct horse")));
    // Nobody asks: the timer alone renews the session a second or two after sign-in.
    const auto events = drain(*stream, 3);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2], AuthChangeEvent::TokenRefreshed);
    const auto renewed = client->auth().currentSession();
    ASSERT_TRUE(renewed.has_value());
    EXPECT_NE(renewed->accessToken, first.accessToken);
    EXPECT_GT(renewed->expiresAt, first.expiresAt);
}

TEST(SupabaseAuthExpiry, ASessionInsideTheMarginIsRefreshedBeforeUse)
{
    ovra::ManualClock clock;
    ovra::test::ServerFixture server(ovra::test::ServerFixture::Options{.clock = &clock});
    ovra::test::BackendKit kit;
    auto client = kit.client(server.baseUrl(), server.anonKey(), clock);
    server.signUp(QStringLiteral("soon@example.com"), QStringLiteral("correct horse"));
    const auto first = ovra::test::await(client->auth().signInWithPassword(
        QStringLiteral("soon@example.com"), QStringLiteral("correct horse")));
    // 30 s left: not expired, but inside the 60 s margin.
    clock.advance(3600 - 30);
    const auto used = ovra::test::await(client->auth().session());
    EXPECT_NE(used.accessToken, first.accessToken);
    EXPECT_GT(used.expiresAt, first.expiresAt);
}

TEST(SupabaseAuthExpiry, ATokenShorterThanTheMarginIsNotRenewedInALoop)
{
    ovra::test::ServerFixture server(
        ovra::test::ServerFixture::Options{.accessTokenLifetimeSeconds = 2});
    ovra::test::BackendKit kit;
    auto client = kit.client(server.baseUrl(), server.anonKey());
    auto stream = client->auth().subscribe();
    server.signUp(QStringLiteral("soon@example.com"), QStringLiteral("correct horse"));
    ovra::test::await(client->auth().signInWithPassword(QStringLiteral("soon@example.com"),
                                                        QStringLiteral("correct horse")));
    // Half the remaining lifetime at the earliest: a few renewals in 1.5 s after the first, not
    // hundreds.
    int refreshed = 0;
    const auto count = [&] {
        while (const auto change = stream->tryTake())
            refreshed += change->event == AuthChangeEvent::TokenRefreshed;
        return refreshed;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return count() >= 1; }, 10000));
    QTest::qWait(1500);
    EXPECT_LE(count(), 4);
}

// Stored sessions (most expired while the app was closed) against a scripted back end.
class RefreshFailureTest : public ::testing::Test
{
protected:
    void storeExpiredSession() { storeSession(-60); }

    void storeSession(qint64 secondsLeft)
    {
        const QJsonObject session{
            {QStringLiteral("access_token"), QStringLiteral("old-access")},
            {QStringLiteral("refresh_token"), QStringLiteral("old-refresh")},
            {QStringLiteral("expires_at"), QDateTime::currentSecsSinceEpoch() + secondsLeft},
            {QStringLiteral("user"),
             QJsonObject{
                 {QStringLiteral("id"), QStringLiteral("0b7e3c1a-5d4f-4c2e-9a8b-1c2d3e4f5a6b")},
                 {QStringLiteral("email"), QStringLiteral("u@example.com")}}}};
        ovra::test::await(
            kit.storage.save(SupabaseAuth::kStorageKey, QJsonDocument(session).toJson()));
    }

    static QByteArray freshSession()
    {
        return QJsonDocument(
                   QJsonObject{
                       {QStringLiteral("access_token"), QStringLiteral("new-access")},
                       {QStringLiteral("refresh_token"), QStringLiteral("new-refresh")},
                       {QStringLiteral("expires_in"), 3600},
                       {QStringLiteral("user"),
                        QJsonObject{{QStringLiteral("id"),
                                     QStringLiteral("0b7e3c1a-5d4f-4c2e-9a8b-1c2d3e4f5a6b")}}}})
            .toJson();
    }

    /// A token endpoint's answer: a session with `access` (and "<access>-refresh") for `userId`.
    static ovra::test::FakeAnswer sessionOf(const char* access, const char* userId,
                                            int expiresIn = 3600)
    {
        return ovra::test::FakeAnswer::json(QJsonDocument(
            QJsonObject{{QStringLiteral("access_token"), QString::fromLatin1(access)},
                        {QStringLiteral("refresh_token"), QString::fromLatin1(access) + "-refresh"},
                        {QStringLiteral("expires_in"), expiresIn},
                        {QStringLiteral("user"),
                         QJsonObject{{QStringLiteral("id"), QString::fromLatin1(userId)}}}}));
    }

    static QUrl closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
    }

    ovra::test::BackendKit kit;
    ovra::test::HttpFake fake;
};

TEST_F(RefreshFailureTest, OnlyARefusedRefreshTokenSignsOut)
{
    struct Case
    {
        const char* name;
        std::optional<ovra::test::FakeAnswer> answer; // nullopt: nothing listens
        bool signsOut;
    };
    const auto json = [](const char* body, int status) {
        return ovra::test::FakeAnswer::json(QJsonDocument::fromJson(body), status);
    };
    const Case cases[] = {
        {"network down", std::nullopt, false},
        {"server failure", ovra::test::FakeAnswer::text("upstream down", 503), false},
        {"rate limited", ovra::test::FakeAnswer::text("slow down", 429), false},
        // Whatever stands in front of the service refuses for a moment, in words of its own.
        {"gateway 401", json(R"({"message":"Invalid authentication credentials"})", 401), false},
        {"gateway 403 page", ovra::test::FakeAnswer::text("<html>Just a moment...</html>", 403),
         false},
        {"proxy 400", ovra::test::FakeAnswer::text("Bad Request", 400), false},
        {"an auth code of another kind", json(R"({"error_code":"bad_jwt","msg":"x"})", 401), false},
        {"a refusal's code named in a message",
         json(R"({"message":"session_not_found","error":{"code":"session_expired"}})", 401), false},
        {"a refusal cut short", ovra::test::FakeAnswer::text(R"({"error_code":"refresh_tok)", 400),
         false},
        {"token refused",
         json(
             R"({"code":400,"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token"})",
             400),
         true},
        {"token reused", json(R"({"error_code":"refresh_token_already_used","msg":"x"})", 400),
         true},
        {"session expired", json(R"({"error_code":"session_expired","msg":"x"})", 400), true},
        {"session gone", json(R"({"error_code":"session_not_found","msg":"x"})", 403), true},
        {"user gone", json(R"({"error_code":"user_not_found","msg":"x"})", 404), true},
        {"user banned", json(R"({"error_code":"user_banned","msg":"x"})", 403), true},
        {"dated error shape", json(R"({"code":"refresh_token_not_found","message":"x"})", 400),
         true},
        {"older token endpoint",
         json(R"({"error":"invalid_grant","error_description":"Invalid Refresh Token"})", 400),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeExpiredSession();
        if (c.answer)
            fake.enqueue("POST", QStringLiteral("/auth/v1/token"), *c.answer);
        auto client = kit.client(c.answer ? fake.baseUrl() : closedPort(), QStringLiteral("anon"));
        auto stream = client->auth().subscribe();
        const SupabaseError error = errorOf(client->auth().refreshSession());
        EXPECT_EQ(error.kind() == SupabaseError::Kind::Network, !c.answer.has_value());
        EXPECT_EQ(client->auth().currentSession().has_value(), !c.signsOut);
        EXPECT_EQ(kit.storage.load(SupabaseAuth::kStorageKey).has_value(), !c.signsOut);
        const auto events = drain(*stream, c.signsOut ? 2 : 1);
        EXPECT_EQ(events.back(),
                  c.signsOut ? AuthChangeEvent::SignedOut : AuthChangeEvent::InitialSession);
    }
}

TEST_F(RefreshFailureTest, AFailedOrUndecodableRefreshIsRetriedUntilTheServiceAnswers)
{
    const struct
    {
        const char* name;
        ovra::test::FakeAnswer first;
    } cases[] = {
        {"no answer", ovra::test::FakeAnswer::text("upstream down", 503)},
        {"an answer that does not decode", ovra::test::FakeAnswer::text(R"({"access_token": 5})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = fake.requests("POST", QStringLiteral("/auth/v1/token")).size();
        storeExpiredSession();
        fake.enqueue("POST", QStringLiteral("/auth/v1/token"), c.first);
        fake.enqueue("POST", QStringLiteral("/auth/v1/token"),
                     ovra::test::FakeAnswer::text(freshSession()));
        auto client = kit.client(fake.baseUrl(), QStringLiteral("anon"));
        SupabaseAuth::Timing timing;
        timing.retryDelay = std::chrono::milliseconds(50);
        client->auth().setTiming(timing);
        // Loading the stale session schedules an immediate refresh; the first attempt fails.
        auto stream = client->auth().subscribe();
        const auto events = drain(*stream, 2);
        EXPECT_EQ(events.back(), AuthChangeEvent::TokenRefreshed);
        EXPECT_EQ(client->auth().currentSession()->accessToken, QStringLiteral("new-access"));
        const auto requests = fake.requests("POST", QStringLiteral("/auth/v1/token"));
        ASSERT_EQ(requests.size(), before + 2);
        const auto& retry = requests.last();
        EXPECT_EQ(retry.query.queryItemValue(QStringLiteral("grant_type")),
                  QStringLiteral("refresh_token"));
        EXPECT_EQ(ovra::json::parseObject(retry.body).value(QStringLiteral("refresh_token")),
                  QStringLiteral("old-refresh"));
    }
}

} // namespace

// The user signs in again while the last sign-out's call to the service is still on its way:
// its answer ends nothing of the new session.
TEST_F(SupabaseAuthTest, ASignOutAnsweredAfterANewSignInKeepsTheNewSession)
{
    ovra::test::HoldingRelay relay(server.baseUrl().port());
    const auto relayed = kit.client(relay.url(), server.anonKey());
    SupabaseAuth& viaRelay = relayed->auth();
    server.signUp(QStringLiteral("back@example.com"), QStringLiteral("correct horse"));
    ovra::test::await(viaRelay.signInWithPassword(QStringLiteral("back@example.com"),
                                                  QStringLiteral("correct horse")));
    relay.hold(QByteArrayLiteral("/auth/v1/logout"));
    auto signingOut = viaRelay.signOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.isHolding(); }, 10000));
    const auto again = ovra::test::await(viaRelay.signInWithPassword(
        QStringLiteral("back@example.com"), QStringLiteral("correct horse")));
    relay.release();
    ovra::test::await(std::move(signingOut));
    ASSERT_TRUE(viaRelay.currentSession().has_value());
    EXPECT_EQ(viaRelay.currentSession()->refreshToken, again.refreshToken);
}

// The last user's refresh is still on its way when the next user signs in and asks for one:
// theirs is sent on its own and renews their session.
TEST_F(SupabaseAuthTest, TheNextUsersRefreshDoesNotWaitOnTheLastUsers)
{
    ovra::test::HoldingRelay relay(server.baseUrl().port());
    const auto relayed = kit.client(relay.url(), server.anonKey());
    SupabaseAuth& viaRelay = relayed->auth();
    const QString password = QStringLiteral("correct horse");
    server.signUp(QStringLiteral("ann@example.com"), password);
    server.signUp(QStringLiteral("bob@example.com"), password);
    ovra::test::await(viaRelay.signInWithPassword(QStringLiteral("ann@example.com"), password));
    relay.hold(QByteArrayLiteral("grant_type=refresh_token"));
    auto annsRefresh = viaRelay.refreshSession();
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.isHolding(); }, 10000));
    ovra::test::await(viaRelay.signOut());
    const auto bob =
        ovra::test::await(viaRelay.signInWithPassword(QStringLiteral("bob@example.com"), password));

    auto bobsRefresh = viaRelay.refreshSession();
    relay.release();
    EXPECT_EQ(errorOf(std::move(annsRefresh)).kind(), SupabaseError::Kind::NotSignedIn);
    const auto renewed = ovra::test::await(std::move(bobsRefresh));
    EXPECT_EQ(renewed.user.id, bob.user.id);
    EXPECT_NE(renewed.refreshToken.toStdString(), bob.refreshToken.toStdString())
        << "Bob's refresh was never sent";
    EXPECT_EQ(viaRelay.currentSession()->refreshToken, renewed.refreshToken);
}

// A stored session ended elsewhere (a password reset, a sign-out everywhere): the auth service
// answers its access token with 403 session_not_found, the renewal that follows is refused, and
// the check at the next start ends the session with the reason.
TEST_F(SupabaseAuthTest, TheCheckOfAStoredSessionEndedElsewhereEndsIt)
{
    server.signUp(QStringLiteral("gone@example.com"), QStringLiteral("correct horse"));
    const auto session = ovra::test::await(auth.signInWithPassword(
        QStringLiteral("gone@example.com"), QStringLiteral("correct horse")));
    const auto elsewhere = server.request("POST", QStringLiteral("/auth/v1/logout?scope=global"),
                                          {}, session.accessToken);
    ASSERT_EQ(elsewhere.status, 204);

    const auto restarted = kit.client(server.baseUrl(), server.anonKey());
    ASSERT_TRUE(restarted->auth().currentSession().has_value());
    ovra::test::await(restarted->auth().checkSession());
    EXPECT_FALSE(restarted->auth().currentSession().has_value());
    EXPECT_TRUE(restarted->auth().endedReason().has_value());
}

// Something in front of the back end refuses every table call with a 401 of its own: the
// refused calls lead to one refresh at most, whether the token endpoint renews the session
// (the refusal is then not about it) or is refused too (its retries are timed).
TEST_F(RefreshFailureTest, RefusedCallsLeadToOneRefreshAtMost)
{
    const auto gateway = ovra::test::FakeAnswer::json(
        QJsonDocument::fromJson(R"({"message":"Invalid authentication credentials"})"), 401);
    const struct
    {
        const char* name;
        ovra::test::FakeAnswer token;
    } cases[] = {
        {"the token endpoint renews", ovra::test::FakeAnswer{200, freshSession()}},
        {"the token endpoint is refused too", gateway},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ovra::test::HttpFake endpoint;
        storeExpiredSession();
        endpoint.on("POST", QStringLiteral("/auth/v1/token"), c.token);
        endpoint.on("GET", QStringLiteral("/rest/v1/items"), gateway);
        auto client = kit.client(endpoint.baseUrl(), QStringLiteral("anon"));
        (void)client->auth().currentSession();
        for (int i = 0; i < 10; ++i)
            (void)errorOf(client->from(QStringLiteral("items")).select().execute());
        EXPECT_LE(endpoint.requests("POST", QStringLiteral("/auth/v1/token")).size(), 2);
        EXPECT_TRUE(client->auth().currentSession().has_value());
    }
}

// Only a refusal of the call's access token is worth renewing it; the call is then sent once more.
TEST_F(RefreshFailureTest, OnlyARefusalOfTheTokenRenewsIt)
{
    const auto json = [](const char* body, int status) {
        return ovra::test::FakeAnswer::json(QJsonDocument::fromJson(body), status);
    };
    const struct
    {
        const char* name;
        ovra::test::FakeAnswer answer;
        bool renews;
    } cases[] = {
        {"a gateway's 401", json(R"({"message":"Invalid authentication credentials"})", 401), true},
        {"a gateway's bare 403", ovra::test::FakeAnswer::text("<html>Forbidden</html>", 403), true},
        {"a session the auth service no longer has",
         json(R"({"code":403,"error_code":"session_not_found","msg":"x"})", 403), true},
        {"a provider's refusal of a connection",
         json(R"({"ok":false,"error":"invalid_grant"})", 401), false},
        {"a request the back end cannot read",
         json(R"({"code":"PGRST100","message":"failed to parse filter"})", 400), false},
        {"a failure of the service", ovra::test::FakeAnswer::text("upstream down", 503), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ovra::test::HttpFake endpoint;
        storeSession(3600);
        endpoint.on("POST", QStringLiteral("/auth/v1/token"),
                    ovra::test::FakeAnswer{200, freshSession()});
        endpoint.on("POST", QStringLiteral("/functions/v1/sample"), c.answer);
        auto client = kit.client(endpoint.baseUrl(), QStringLiteral("anon"));
        const auto reply =
            ovra::test::await(client->invoke(QStringLiteral("sample"), QJsonObject{}));
        EXPECT_EQ(reply.status, c.answer.status);
        EXPECT_EQ(endpoint.requests("POST", QStringLiteral("/auth/v1/token")).size(),
                  c.renews ? 1 : 0);
        const auto sent = endpoint.requests("POST", QStringLiteral("/functions/v1/sample"));
        ASSERT_EQ(sent.size(), c.renews ? 2 : 1);
        EXPECT_EQ(sent.last().header("Authorization"),
                  c.renews ? "Bearer new-access" : "Bearer old-access");
    }
}

// A write refused by row-level security (here: a row named for another user) was sent with a good
// token: nothing is renewed, and the write is not sent again.
TEST_F(SupabaseAuthTest, ARowRefusedByRowLevelSecurityRenewsNothing)
{
    const QString password = QStringLiteral("correct horse");
    const QString other = server.signUp(QStringLiteral("other@example.com"), password)
                              .value("user")
                              .toObject()
                              .value("id")
                              .toString();
    server.signUp(QStringLiteral("writer@example.com"), password);
    ovra::test::await(auth.signInWithPassword(QStringLiteral("writer@example.com"), password));
    const QString refreshToken = auth.currentSession()->refreshToken;
    const auto refused = errorOf(client->from(QStringLiteral("user_streaks"))
                                     .upsert(QJsonObject{{"user_id", other}, {"current_streak", 3}},
                                             QStringLiteral("user_id"))
                                     .execute());
    EXPECT_EQ(refused.status(), 403);
    EXPECT_EQ(refused.code(), QStringLiteral("42501"));
    EXPECT_EQ(auth.currentSession()->refreshToken, refreshToken) << "the session was renewed";
}

// A call of the last user is refused after they signed out and another user signed in, or its
// refresh (to renew a refused token, or one about to expire before it is sent) is answered after
// that: it is not sent, again or at all, as the new user.
TEST_F(RefreshFailureTest, ACallRefusedAcrossAnotherUsersSignInIsNotSentAsThem)
{
    const char* ann = "0b7e3c1a-5d4f-4c2e-9a8b-1c2d3e4f5a6b";
    const struct
    {
        const char* name;
        QByteArray held;
        QList<ovra::test::FakeAnswer> tokens;
    } cases[] = {
        {"refused after",
         "/rest/v1/items",
         {sessionOf("ann-access", ann),
          sessionOf("bob-access", "5e1f0c2b-7a3d-4b6e-8c9f-0a1b2c3d4e5f")}},
        {"refresh answered after",
         "grant_type=refresh_token",
         {sessionOf("ann-access", ann), sessionOf("ann-renewed", ann),
          sessionOf("bob-access", "5e1f0c2b-7a3d-4b6e-8c9f-0a1b2c3d4e5f")}},
        // Inside the refresh margin: the call renews the token before its first send.
        {"renewed before its send, answered after",
         "grant_type=refresh_token",
         {sessionOf("ann-access", ann, 30), sessionOf("ann-renewed", ann),
          sessionOf("bob-access", "5e1f0c2b-7a3d-4b6e-8c9f-0a1b2c3d4e5f")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ovra::test::HttpFake backend;
        for (const auto& answer : c.tokens)
            backend.enqueue("POST", QStringLiteral("/auth/v1/token"), answer);
        backend.on("POST", QStringLiteral("/auth/v1/logout"), ovra::test::FakeAnswer{204, {}});
        backend.on("GET", QStringLiteral("/rest/v1/items"),
                   ovra::test::FakeAnswer::json(
                       QJsonDocument::fromJson(R"({"message":"JWT expired"})"), 401));
        ovra::test::HoldingRelay relay(backend.baseUrl().port());
        const auto client = kit.client(relay.url(), QStringLiteral("anon"));
        SupabaseAuth& auth = client->auth();
        ovra::test::await(
            auth.signInWithPassword(QStringLiteral("ann@example.com"), QStringLiteral("pw")));
        relay.hold(c.held);
        auto annsCall = client->from(QStringLiteral("items")).select().execute();
        ASSERT_TRUE(QTest::qWaitFor([&] { return relay.isHolding(); }, 10000));
        ovra::test::await(auth.signOut());
        ovra::test::await(
            auth.signInWithPassword(QStringLiteral("bob@example.com"), QStringLiteral("pw")));
        relay.release();
        (void)errorOf(std::move(annsCall));
        for (const auto& request : backend.requests("GET", QStringLiteral("/rest/v1/items")))
            EXPECT_NE(request.header("Authorization").toStdString(), "Bearer bob-access");
        EXPECT_EQ(auth.currentSession()->accessToken, QStringLiteral("bob-access"));
    }
}

// The last user's refresh is answered once the next user's refresh is on its way: the next user's
// stays shared by their callers, so their refresh token is sent once. (Sent twice, the service
// would take the second for a stolen token and end the session.)
TEST_F(RefreshFailureTest, TheLastUsersLateRefreshLeavesTheNextUsersShared)
{
    const char* ann = "0b7e3c1a-5d4f-4c2e-9a8b-1c2d3e4f5a6b";
    const char* bob = "5e1f0c2b-7a3d-4b6e-8c9f-0a1b2c3d4e5f";
    ovra::test::HttpFake backend;
    for (const auto& answer : {sessionOf("ann-access", ann), sessionOf("ann-renewed", ann),
                               sessionOf("bob-access", bob), sessionOf("bob-renewed", bob)})
        backend.enqueue("POST", QStringLiteral("/auth/v1/token"), answer);
    backend.on("POST", QStringLiteral("/auth/v1/logout"), ovra::test::FakeAnswer{204, {}});
    // Two relays in a row: the outer one holds Ann's answer, the inner one Bob's request.
    ovra::test::HoldingRelay inner(backend.baseUrl().port());
    ovra::test::HoldingRelay outer(inner.port());
    const auto client = kit.client(outer.url(), QStringLiteral("anon"));
    SupabaseAuth& auth = client->auth();
    ovra::test::await(
        auth.signInWithPassword(QStringLiteral("ann@example.com"), QStringLiteral("pw")));
    outer.hold("grant_type=refresh_token");
    auto annsRefresh = auth.refreshSession();
    ASSERT_TRUE(QTest::qWaitFor([&] { return outer.isHolding(); }, 10000));
    ovra::test::await(auth.signOut());
    ovra::test::await(
        auth.signInWithPassword(QStringLiteral("bob@example.com"), QStringLiteral("pw")));
    inner.holdRequest("grant_type=refresh_token");
    auto bobsRefresh = auth.refreshSession();
    ASSERT_TRUE(QTest::qWaitFor([&] { return inner.isHolding(); }, 10000));

    outer.release();
    EXPECT_EQ(errorOf(std::move(annsRefresh)).kind(), SupabaseError::Kind::NotSignedIn);
    auto again = auth.refreshSession();
    inner.release();
    EXPECT_EQ(ovra::test::await(std::move(bobsRefresh)).accessToken, QStringLiteral("bob-renewed"));
    EXPECT_EQ(ovra::test::await(std::move(again)).accessToken, QStringLiteral("bob-renewed"));
    int sent = 0;
    for (const auto& request : backend.requests("POST", QStringLiteral("/auth/v1/token")))
        sent += ovra::json::parseObject(request.body).value(QStringLiteral("refresh_token")) ==
                QStringLiteral("bob-access-refresh");
    EXPECT_EQ(sent, 1);
}

// A table call lands while the user's own sign-out waits for the service's answer: its refusal
// ends the session as the user's sign-out, not as one ended elsewhere.
TEST_F(SupabaseAuthTest, ACallDuringASignOutDoesNotTurnItIntoAnEndedSession)
{
    ovra::test::HoldingRelay relay(server.baseUrl().port());
    const auto relayed = kit.client(relay.url(), server.anonKey());
    SupabaseAuth& viaRelay = relayed->auth();
    server.signUp(QStringLiteral("own@example.com"), QStringLiteral("correct horse"));
    ovra::test::await(viaRelay.signInWithPassword(QStringLiteral("own@example.com"),
                                                  QStringLiteral("correct horse")));
    relay.hold(QByteArrayLiteral("/auth/v1/logout"));
    auto signingOut = viaRelay.signOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.isHolding(); }, 10000));
    (void)errorOf(relayed->from(QStringLiteral("profiles")).select().execute());
    relay.release();
    ovra::test::await(std::move(signingOut));
    EXPECT_FALSE(viaRelay.currentSession().has_value());
    EXPECT_FALSE(viaRelay.endedReason().has_value());
}

// A refresh lands while the sign-out waits for the service's answer: the sign-out still ends
// the session it was for, refreshed or not. (The token endpoint here renews whatever it is
// given, as the service does before the logout reaches it.)
TEST_F(RefreshFailureTest, ARefreshDuringASignOutDoesNotKeepTheUserSignedIn)
{
    storeExpiredSession();
    fake.on("POST", QStringLiteral("/auth/v1/token"), ovra::test::FakeAnswer{200, freshSession()});
    fake.on("POST", QStringLiteral("/auth/v1/logout"), ovra::test::FakeAnswer{204, {}});
    ovra::test::HoldingRelay relay(fake.baseUrl().port());
    const auto client = kit.client(relay.url(), QStringLiteral("anon"));
    SupabaseAuth& auth = client->auth();
    ovra::test::await(auth.refreshSession());
    relay.hold(QByteArrayLiteral("/auth/v1/logout"));
    auto signingOut = auth.signOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.isHolding(); }, 10000));
    ovra::test::await(auth.refreshSession());
    relay.release();
    ovra::test::await(std::move(signingOut));
    EXPECT_FALSE(auth.currentSession().has_value());
}

// A session signed out while the service could not be told (a locked keyring kept its stored
// copy, the logout got no answer): it is left stored and alive at the service, and the next start
// finds it marked, two hours later, its access token expired.
class SupabaseAuthStoredSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning());
        server.signUp(kEmail, kPassword);
        auto first = kit.client(server.baseUrl(), server.anonKey());
        const auto session = ovra::test::await(first->auth().signInWithPassword(kEmail, kPassword));
        ended.add({session.refreshToken});
        ASSERT_EQ(liveTokens(), 2) << "the sign-up's session and this one";
        serverClock.advance(2 * 3600);
    }

    qint64 liveTokens()
    {
        auto count = server.server().database().prepare(
            "SELECT COUNT(*) FROM auth_refresh_tokens WHERE revoked = 0");
        count.step();
        return count.integer(0);
    }

    /// The next start, through `url`.
    std::unique_ptr<ovra::SupabaseClient> start(const QUrl& url)
    {
        auto next = kit.client(url, server.anonKey());
        next->auth().setEndedSessions(&ended);
        stream = next->auth().subscribe();
        return next;
    }

    const QString kEmail = QStringLiteral("gone@example.com");
    const QString kPassword = QStringLiteral("correct horse");
    ovra::ManualClock serverClock;
    ovra::test::ServerFixture server{{.clock = &serverClock}};
    ovra::test::BackendKit kit;
    ovra::UserDefaults defaults{QStringLiteral(":memory:")};
    ovra::EndedSessions ended{defaults};
    std::shared_ptr<ovra::AsyncQueue<ovra::AuthStateChange>> stream;
};

TEST_F(SupabaseAuthStoredSession, IsRevokedWithWhatIsStored)
{
    const auto next = start(server.baseUrl());
    EXPECT_TRUE(QTest::qWaitFor([&] { return liveTokens() == 0; }, 10000))
        << "live sessions: " << liveTokens();
    EXPECT_FALSE(next->auth().currentSession().has_value());
}

// The same user signs in again while the start revokes it: the revoke ends that session alone,
// and the new one is kept.
TEST_F(SupabaseAuthStoredSession, ANewSignInDuringItsRevokeIsKept)
{
    ovra::test::HoldingRelay relay(server.baseUrl().port());
    relay.hold(QByteArrayLiteral("grant_type=refresh_token"));
    const auto next = start(relay.url());
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.isHolding(); }, 10000));
    ovra::test::await(next->auth().signInWithPassword(kEmail, kPassword));
    ASSERT_EQ(liveTokens(), 3) << "the sign-up's, the stored one's and the new session's";
    relay.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return liveTokens() < 3; }, 10000));
    EXPECT_EQ(liveTokens(), 2) << "the stored session alone is revoked";
    EXPECT_NO_THROW(ovra::test::await(next->auth().refreshSession()));
    EXPECT_TRUE(next->auth().currentSession().has_value());
}
