#include "AIFixtures.h"
#include "AIKeychain.h"
#include "AIServiceError.h"
#include "Await.h"
#include "HttpClient.h"
#include "InMemoryKeychain.h"
#include "LogCapture.h"
#include "OpenAIService.h"
#include "ProxyFake.h"
#include "SummaryPrompt.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;
using Kind = AIServiceError::Kind;

namespace {

class OpenAIServiceTest : public TempEnv
{
protected:
    void SetUp() override
    {
        TempEnv::SetUp();
        service.setRetryBaseDelay(std::chrono::milliseconds(10));
    }

    /// The summary's failure; a failing summary must never hand out a partial text.
    std::optional<AIServiceError> summaryError()
    {
        QStringList partials;
        auto error = failureOf<AIServiceError>(service.summarizeItem(
            aiSignal(SignalSource::gmail), [&](const QString& text) { partials.append(text); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(partials.isEmpty());
        return error;
    }

    QList<RecordedRequest> proxyRequests() const { return fake.requests("POST", kProxyPath); }

    HttpFake fake;
    AIProxyEndpoint endpoint = endpointOf(fake);
    QNetworkAccessManager network;
    HttpClient http{&network};
    InMemoryKeychain store;
    AIKeychain keychain{store};
    ManualClock clock{nyTime(2026, 12, 14, 10), newYork()};
    OpenAIService service{http, keychain, clock, [this]() -> QCoro::Task<AIProxyEndpoint> {
                              // A copy: QCoro moves from a non-const lvalue named in co_return.
                              co_return AIProxyEndpoint(endpoint);
                          }};
};

} // namespace

TEST_F(OpenAIServiceTest, SummarySendsOneRequestAsTheSignedInUser)
{
    fake.on("POST", kProxyPath, chatAnswer(summaryJson()));
    QStringList partials;
    const AISummaryResult r = await(service.summarizeItem(
        aiSignal(SignalSource::gmail), [&](const QString& text) { partials.append(text); }));
    EXPECT_EQ(r.oneLiner, "Sign the plan");
    EXPECT_EQ(r.followUpDate, "2026-12-18");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !partials.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(partials, QStringList{"You need to sign the plan."});

    ASSERT_EQ(proxyRequests().size(), 1);
    const RecordedRequest req = proxyRequests().first();
    EXPECT_EQ(req.header("Authorization"), "Bearer anon-key");
    EXPECT_EQ(req.header("x-user-token"), "user-token");
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    const QJsonObject body = bodyOf(req);
    EXPECT_EQ(body.value("model").toString(), "gpt-4o-mini");
    EXPECT_EQ(body.value("max_tokens").toInt(), 300);
    EXPECT_DOUBLE_EQ(body.value("temperature").toDouble(), 0.3);
    EXPECT_EQ(body.value("stream"), QJsonValue(false));
    EXPECT_EQ(body.value("messages").toArray().size(), 2);
    EXPECT_EQ(body.size(), 5);
}

TEST_F(OpenAIServiceTest, FencedAnswersDecode)
{
    const QString json = summaryJson();
    const QString cases[] = {
        "\n```json\n" + json + "\n```\n\n",
        "```\n" + json + "\n```",
        json + "```",
        "  " + json + "  ",
    };
    for (const QString& content : cases) {
        fake.enqueue("POST", kProxyPath, chatAnswer(content));
        EXPECT_EQ(await(service.summarizeItem(aiSignal(SignalSource::gmail), {})).oneLiner,
                  "Sign the plan")
            << content.toStdString();
    }
    EXPECT_EQ(proxyRequests().size(), 4) << "a fenced answer is read, not retried";
}

TEST(OpenAIServiceParsing, RetryAfterIsAWholeNumberOrAbsent)
{
    const struct
    {
        QByteArray header;
        std::optional<qint64> expected;
    } cases[] = {{"120", 120},
                 {"+5", 5},
                 {"-3", -3},
                 {"1.5", std::nullopt},
                 {"2s", std::nullopt},
                 {"", std::nullopt},
                 {"99999999999999999999", std::nullopt}};
    for (const auto& c : cases) {
        HttpResult result;
        result.status = 429;
        if (!c.header.isEmpty())
            result.headers = {{"Retry-After", c.header}};
        try {
            OpenAIService::validateResponse(result);
            ADD_FAILURE() << "no error for " << c.header.constData();
        } catch (const AIServiceError& e) {
            EXPECT_EQ(e.kind(), Kind::rateLimited);
            EXPECT_EQ(e.retryAfter(), c.expected) << c.header.constData();
        }
    }
}

// None of these is retried: each costs one request.
TEST_F(OpenAIServiceTest, FailingAnswersOfASummary)
{
    const struct
    {
        int status;
        QByteArray body;
        Kind kind;
        QString description; // empty: not checked
        int code;
    } cases[] = {
        {401, "", Kind::invalidAPIKey, "Invalid API key. Please check your key in Settings.", 0},
        {500, R"({"error":{"message":"ignored"}})", Kind::networkError,
         "Network error: OpenAI error 500", 500},
        {503, "", Kind::networkError, {}, 503},
        {404, R"({"error":{"message":"No such model"}})", Kind::networkError,
         "Network error: No such model", 404},
        {404, "", Kind::networkError, "Network error: HTTP 404", 404},
        {400, R"({"error":"flat"})", Kind::networkError, "Network error: HTTP 400", 400},
        {200, R"({"choices":[]})", Kind::invalidResponse, "Invalid response from AI service.", 0},
        {200, R"({"id":"x"})", Kind::invalidResponse, {}, 0},
        {200, R"({"choices":[{"message":{"content":1}}]})", Kind::invalidResponse, {}, 0},
        {200, "not json", Kind::invalidResponse, {}, 0},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.status) + " " + c.body.toStdString();
        HttpFake local;
        endpoint = endpointOf(local);
        local.on("POST", kProxyPath, FakeAnswer{c.status, c.body, {}, {}});
        const auto error = summaryError();
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->kind(), c.kind) << name;
        EXPECT_EQ(error->code(), c.code) << name;
        if (!c.description.isEmpty()) {
            EXPECT_EQ(error->errorDescription().toStdString(), c.description.toStdString()) << name;
        }
        EXPECT_EQ(local.requests().size(), 1) << name;
    }
}

TEST_F(OpenAIServiceTest, RateLimitIsRetriedTwiceThenReported)
{
    LogCapture log;
    fake.on("POST", kProxyPath, FakeAnswer{429, "{}", {{"Retry-After", "120"}}, {}});
    service.setRetryBaseDelay(std::chrono::milliseconds(100));
    QElapsedTimer elapsed;
    elapsed.start();
    const auto error = summaryError();
    EXPECT_GE(elapsed.elapsed(), 300) << "waits of one and then two base delays";
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::rateLimited);
    EXPECT_EQ(error->retryAfter(), 120);
    EXPECT_EQ(proxyRequests().size(), 3);
    EXPECT_TRUE(log.contains("[OpenAIService] Rate limited, waiting 1.0s..."));
    EXPECT_TRUE(log.contains("[OpenAIService] Rate limited, waiting 2.0s..."));
}

TEST_F(OpenAIServiceTest, UnreadableAnswersRetryWithAStricterPrompt)
{
    LogCapture log;
    fake.enqueue("POST", kProxyPath, chatAnswer("Sure! Here it is."));
    fake.enqueue("POST", kProxyPath, chatAnswer(R"({"one_liner":"x"})"));
    fake.enqueue("POST", kProxyPath, chatAnswer(summaryJson("Third time")));
    EXPECT_EQ(await(service.summarizeItem(aiSignal(SignalSource::gmail), {})).oneLiner,
              "Third time");
    const auto requests = proxyRequests();
    ASSERT_EQ(requests.size(), 3);
    const QJsonArray last = bodyOf(requests[2]).value("messages").toArray();
    ASSERT_EQ(last.size(), 4);
    EXPECT_EQ(last[2].toObject(), ChatMessage::user(SummaryPrompt::kStricterRetryMessage).toJson());
    EXPECT_EQ(last[3], last[2]);
    EXPECT_TRUE(log.contains("[OpenAIService] Parsing failed, retrying with stricter prompt..."));
    EXPECT_TRUE(log.contains("[OpenAIService] JSON parsing error: "));
    EXPECT_FALSE(log.contains("Sure! Here it is.")) << "answer text stays out of the log";
}

TEST_F(OpenAIServiceTest, ThreeUnreadableAnswersCarryTheRawContent)
{
    fake.on("POST", kProxyPath, chatAnswer("  not json  "));
    const auto error = summaryError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::parsingFailed);
    EXPECT_EQ(error->raw(), "  not json  ");
    EXPECT_EQ(proxyRequests().size(), 3);
}

TEST_F(OpenAIServiceTest, ParseFailureThenRateLimitKeepsOneStricterMessage)
{
    LogCapture log;
    fake.enqueue("POST", kProxyPath, chatAnswer("nope"));
    fake.enqueue("POST", kProxyPath, FakeAnswer::text("", 429));
    fake.enqueue("POST", kProxyPath, chatAnswer(summaryJson()));
    await(service.summarizeItem(aiSignal(SignalSource::gmail), {}));
    ASSERT_EQ(proxyRequests().size(), 3);
    EXPECT_EQ(bodyOf(proxyRequests()[2]).value("messages").toArray().size(), 3);
    EXPECT_TRUE(log.contains("Rate limited, waiting 2.0s..."));
}

TEST_F(OpenAIServiceTest, NothingIsSentWithoutKeyOrBackEnd)
{
    endpoint.isConfigured = false;
    const auto error = summaryError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::notConfigured);
    EXPECT_EQ(await(service.testConnection()).kind, AIConnectionStatus::Kind::notConfigured);
    EXPECT_TRUE(fake.requests().isEmpty());

    // A key alone lets the request go out.
    store.save("com.ovra.ai-service", "openai-api-key", "sk-test");
    fake.on("POST", kProxyPath, chatAnswer("  Two meetings today.\n "));
    EXPECT_EQ(await(service.generateMorningBrief({})), "Two meetings today.");
}

TEST_F(OpenAIServiceTest, TextAnswersAreTrimmedAndNotRetried)
{
    fake.enqueue("POST", kProxyPath, chatAnswer(" \n\n "));
    EXPECT_EQ(await(service.generateEveningReflection({})), "");
    EXPECT_EQ(bodyOf(proxyRequests()[0]).value("max_tokens").toInt(), 150);

    fake.enqueue("POST", kProxyPath, FakeAnswer::text("", 429));
    const auto error = failureOf<AIServiceError>(service.generateMorningBrief({}));
    ASSERT_TRUE(error) << "no error";
    EXPECT_EQ(error->kind(), Kind::rateLimited);
    EXPECT_EQ(proxyRequests().size(), 2);
}

TEST_F(OpenAIServiceTest, RefusalWithoutASessionIsNoInvalidKey)
{
    endpoint.userToken.reset();
    fake.on("POST", kProxyPath, FakeAnswer::text("", 401));
    EXPECT_EQ(await(service.testConnection()).kind, AIConnectionStatus::Kind::notConfigured);
    ASSERT_EQ(proxyRequests().size(), 1);
}

TEST_F(OpenAIServiceTest, ConnectionTestAnswersWithAStatus)
{
    using S = AIConnectionStatus;
    const struct
    {
        FakeAnswer answer;
        S expected;
    } cases[] = {
        {FakeAnswer::text("", 200), S{S::Kind::connected}},
        {FakeAnswer::text("", 401), S{S::Kind::invalidKey}},
        {FakeAnswer::text("", 429), S{S::Kind::rateLimited}},
        {FakeAnswer::text("", 204), S::networkError("HTTP 204")},
        {FakeAnswer::json(QJsonDocument::fromJson(R"({"error":{"message":"Upstream down"}})"), 502),
         S::networkError("Upstream down")},
    };
    for (const auto& c : cases) {
        HttpFake local;
        endpoint = endpointOf(local);
        local.on("POST", kProxyPath, c.answer);
        EXPECT_EQ(await(service.testConnection()), c.expected)
            << c.expected.displayText().toStdString();
        ASSERT_EQ(local.requests().size(), 1);
        const QJsonObject body = bodyOf(local.requests().first());
        EXPECT_EQ(body.value("max_tokens").toInt(), 5);
        EXPECT_EQ(body.value("messages").toArray(),
                  QJsonArray{ChatMessage::user("Say 'ok' and nothing else.").toJson()});
    }
}
