#include "AIFixtures.h"
#include "AIKeychain.h"
#include "AIServiceError.h"
#include "AIServiceManager.h"
#include "Await.h"
#include "HttpClient.h"
#include "InMemoryKeychain.h"
#include "OpenAIService.h"
#include "ProxyFake.h"
#include "ServerFixture.h"
#include "Sqlite.h"
#include "SummaryCache.h"
#include "SupabaseAuth.h"
#include "SupabaseClient.h"
#include "SupabaseKeychainStorage.h"
#include "SupabaseManager.h"
#include "TestEnv.h"
#include "UserDefaults.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

// The app's proxy client against ovra-server, which relays to a fake chat endpoint.
class AIProxyEndToEnd : public TempEnv
{
protected:
    void SetUp() override
    {
        TempEnv::SetUp();
        ASSERT_TRUE(server.isRunning());
        manager.start();
        chat.on("POST", "/v1/chat/completions", chatAnswer(summaryJson()));
    }

    static ServerFixture::Options options(const HttpFake& chat)
    {
        ServerFixture::Options o;
        o.aiEndpoint = chat.url("/v1/chat/completions");
        o.aiKey = QStringLiteral("upstream-secret");
        return o;
    }

    HttpFake chat;
    ServerFixture server{options(chat)};
    InMemoryKeychain keychainStore;
    SupabaseKeychainStorage sessions{keychainStore};
    QNetworkAccessManager network;
    HttpClient http{&network};
    ManualClock clock{nyTime(2026, 12, 14, 10), newYork()};
    SupabaseManager manager{server.baseUrl(), server.anonKey(), sessions, http, Clock::system()};
    AIKeychain keychain{keychainStore};
    OpenAIService openAI{
        http, keychain, clock, [this]() -> QCoro::Task<AIProxyEndpoint> {
            // Named first: g++ 12 destroys a braced coroutine argument twice.
            AIProxyEndpoint endpoint{server.baseUrl(), server.anonKey(), true, std::nullopt};
            co_return co_await OpenAIService::withUserToken(manager.client().auth(),
                                                            std::move(endpoint));
        }};
};

} // namespace

TEST_F(AIProxyEndToEnd, SignedInSummaryGoesThroughTheServer)
{
    keychainStore.save("com.ovra.ai-service", "openai-api-key", "sk-local");
    server.signUp("kim@example.com", "correct horse 42");
    await(manager.signIn("kim@example.com", "correct horse 42"));
    ASSERT_TRUE(manager.isAuthenticated());

    UserDefaults defaults(":memory:");
    SummaryCache cache(defaults, clock);
    AIServiceManager ai(openAI, cache, keychain, defaults, manager.session());
    const auto result = await(ai.summarize(aiSignal(SignalSource::gmail), {}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->oneLiner, "Sign the plan");
    EXPECT_EQ(cache.getDailyCount(), 1);

    // The manager also tests the connection once on start; wait for it so nothing is in flight.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ai.connectionStatus().kind == AIConnectionStatus::Kind::connected; }));
    const auto relayed = chat.requests("POST", "/v1/chat/completions");
    ASSERT_EQ(relayed.size(), 2);
    QList<int> maxTokens;
    for (const RecordedRequest& r : relayed) {
        EXPECT_EQ(r.header("Authorization"), "Bearer upstream-secret");
        maxTokens.append(bodyOf(r).value("max_tokens").toInt());
    }
    EXPECT_TRUE(maxTokens.contains(300)) << "the summary request was relayed";
}

TEST_F(AIProxyEndToEnd, WithoutASignedInUserTheServerRefuses)
{
    const auto error =
        failureOf<AIServiceError>(openAI.summarizeItem(aiSignal(SignalSource::gmail), {}));
    ASSERT_TRUE(error) << "the server answered a caller without a user token";
    EXPECT_EQ(error->kind(), AIServiceError::Kind::invalidAPIKey);
    EXPECT_TRUE(chat.requests().isEmpty());

    // A forged token is refused the same way.
    OpenAIService forged{http, keychain, clock, [this]() -> QCoro::Task<AIProxyEndpoint> {
                             co_return AIProxyEndpoint{server.baseUrl(), server.anonKey(), true,
                                                       QStringLiteral("not-a-token")};
                         }};
    EXPECT_EQ(await(forged.testConnection()).kind, AIConnectionStatus::Kind::invalidKey);
    EXPECT_TRUE(chat.requests().isEmpty());
}

// The session ends elsewhere (a password reset) while the app stays open: the proxy refuses
// the user's token, the refresh that follows is refused by the auth service, and the user is
// signed out with the reason instead of being told the AI key is wrong.
TEST_F(AIProxyEndToEnd, ARefusedUserTokenLeadsToARefreshThatEndsAnEndedSession)
{
    server.signUp("lee@example.com", "correct horse 42");
    await(manager.signIn("lee@example.com", "correct horse 42"));
    SupabaseClient& client = manager.client();
    const QString token = client.auth().currentSession()->accessToken;
    const QList<QPair<QString, QString>> everywhere{{"scope", "global"}};
    const SupabaseResponse loggedOut = await(client.send(
        "POST", client.endpoint("auth/v1/logout", everywhere), client.headersWithToken(token)));
    ASSERT_TRUE(loggedOut.ok()) << loggedOut.status;

    (void)await(openAI.testConnection());
    EXPECT_FALSE(client.auth().currentSession().has_value());
    EXPECT_TRUE(client.auth().endedReason().has_value());
    EXPECT_TRUE(chat.requests().isEmpty());
}

// The AI service refuses the server's own key: the user's session is not in question, so no
// refresh follows and nothing is sent twice (each request counts against the user's daily
// allowance), and the user is told the service failed, not that a key of theirs is wrong.
TEST_F(AIProxyEndToEnd, TheAIServicesRefusalOfTheServersKeyIsTheServicesFailure)
{
    chat.on("POST", "/v1/chat/completions",
            FakeAnswer::json(
                QJsonDocument::fromJson(R"({"error":{"message":"Incorrect API key provided",)"
                                        R"("code":"invalid_api_key"}})"),
                401));
    server.signUp("ray@example.com", "correct horse 42");
    await(manager.signIn("ray@example.com", "correct horse 42"));
    auto stream = manager.client().auth().subscribe();

    const auto error =
        failureOf<AIServiceError>(openAI.summarizeItem(aiSignal(SignalSource::gmail), {}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AIServiceError::Kind::networkError) << error->what();
    EXPECT_EQ(await(openAI.testConnection()).displayText().toStdString(),
              "Network error: The AI service is unavailable.");

    EXPECT_EQ(chat.requests("POST", "/v1/chat/completions").size(), 2);
    auto used = server.server().database().prepare("SELECT SUM(requests) FROM ai_usage");
    ASSERT_TRUE(used.step());
    EXPECT_EQ(used.integer(0), 2);
    while (const auto change = stream->tryTake())
        EXPECT_NE(change->event, AuthChangeEvent::TokenRefreshed);
    EXPECT_TRUE(manager.isAuthenticated());
}
