// ovra-server's functions: the AI proxy relays chat-completions calls to a configured endpoint
// (faked on loopback) for signed-in callers; the OAuth functions of services without a client
// are refused clearly.
#include "HttpFake.h"
#include "ServerFixture.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <gtest/gtest.h>

using ovra::test::FakeAnswer;
using ovra::test::HttpFake;
using ovra::test::ServerFixture;

namespace {
const QJsonDocument kChat(QJsonObject{
    {"model", "gpt-4o-mini"},
    {"messages",
     QJsonArray{QJsonObject{{"role", "user"}, {"content", "Say 'ok' and nothing else."}}}},
    {"max_tokens", 5},
    {"temperature", 0.3},
    {"stream", false}});

/// The AI client's request: the anon key as bearer, no apikey header, the user's token aside.
ServerFixture::Reply chat(ServerFixture& server, const QString& userToken)
{
    QList<QPair<QByteArray, QByteArray>> headers{{"apikey", ""}};
    if (!userToken.isEmpty())
        headers.append({"x-user-token", userToken.toUtf8()});
    return server.request("POST", "/functions/v1/ai-proxy/chat", kChat, {}, headers);
}

QString userToken(ServerFixture& server)
{
    return server.signUp("ada@example.com", "secret-pass").value("access_token").toString();
}
} // namespace

TEST(ServerFunctions, AiProxyRelaysTheRequestWithTheServersKeyAndTheAnswer)
{
    HttpFake upstream;
    const QJsonDocument answer(QJsonObject{
        {"choices", QJsonArray{QJsonObject{
                        {"message", QJsonObject{{"role", "assistant"}, {"content", "ok"}}}}}}});
    upstream.enqueue("POST", "/v1/chat/completions", FakeAnswer::json(answer));
    upstream.enqueue(
        "POST", "/v1/chat/completions",
        FakeAnswer{429, R"({"error":{"message":"slow down"}})", {{"Retry-After", "120"}}});
    ServerFixture server(ServerFixture::Options{.aiEndpoint = upstream.url("/v1/chat/completions"),
                                                .aiKey = "sk-server-side"});
    const QString token = userToken(server);

    const auto ok = chat(server, token);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.json(), answer);
    ASSERT_EQ(upstream.requests().size(), 1);
    const auto& sent = upstream.requests().first();
    EXPECT_EQ(sent.header("Authorization"), "Bearer sk-server-side");
    EXPECT_EQ(QJsonDocument::fromJson(sent.body), kChat);
    // Neither the anon key nor the user's token travels on.
    EXPECT_TRUE(sent.header("x-user-token").isEmpty());
    EXPECT_FALSE(sent.body.contains(server.anonKey().toUtf8()));

    const auto limited = chat(server, token);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.object().value("error").toObject().value("message").toString(), "slow down");
    const auto retry =
        std::find_if(limited.headers.begin(), limited.headers.end(), [](const auto& h) {
            return h.first.compare("Retry-After", Qt::CaseInsensitive) == 0;
        });
    ASSERT_NE(retry, limited.headers.end());
    EXPECT_EQ(retry->second, "120");
}

TEST(ServerFunctions, AiProxyPinsTheModelCapsAnswersAndCountsRequestsPerDay)
{
    HttpFake upstream;
    for (int i = 0; i < 4; ++i)
        upstream.enqueue("POST", "/v1/chat/completions",
                         FakeAnswer::json(QJsonDocument(QJsonObject{{"choices", QJsonArray{}}})));
    ovra::ManualClock clock(QDateTime(QDate(2026, 12, 14), QTime(23, 30), Qt::UTC));
    ServerFixture server(ServerFixture::Options{.aiEndpoint = upstream.url("/v1/chat/completions"),
                                                .aiKey = "sk-server-side",
                                                .clock = &clock,
                                                .configure = [](ovra::server::ServerOptions& o) {
                                                    o.aiModel = "pinned-model";
                                                    o.aiMaxTokens = 100;
                                                    o.aiDailyLimit = 2;
                                                }});
    const QString ada = userToken(server);
    QJsonObject greedy = kChat.object();
    greedy.insert("model", "the-most-expensive-model");
    greedy.insert("max_tokens", 100000);
    // The usual way of other clients: the user's token as bearer, with the apikey.
    const auto send = [&](const QString& token, const QJsonObject& body) {
        return server.request("POST", "/functions/v1/ai-proxy/chat", QJsonDocument(body), token);
    };
    EXPECT_EQ(send(ada, greedy).status, 200);
    EXPECT_EQ(chat(server, ada).status, 200);
    ASSERT_EQ(upstream.requests().size(), 2);
    const QJsonObject relayed = QJsonDocument::fromJson(upstream.requests()[0].body).object();
    EXPECT_EQ(relayed.value("model").toString(), "pinned-model");
    EXPECT_EQ(relayed.value("max_tokens").toInt(), 100);
    EXPECT_EQ(QJsonDocument::fromJson(upstream.requests()[1].body).object().value("max_tokens"),
              kChat.object().value("max_tokens"));

    const auto limited = send(ada, greedy);
    EXPECT_EQ(limited.status, 429);
    EXPECT_FALSE(limited.object().value("error").toObject().value("message").toString().isEmpty());
    EXPECT_EQ(upstream.requests().size(), 2);
    // Another user has a count of their own; the next UTC day starts afresh.
    const QString bob =
        server.signUp("bob@example.com", "secret-pass").value("access_token").toString();
    EXPECT_EQ(send(bob, greedy).status, 200);
    clock.advance(1800);
    EXPECT_EQ(chat(server, ada).status, 200);
}

// The daily limit counts requests, so a request relays no more than the app asks for: the
// fields it sends, and upstream's defaults for the rest (one completion, no tools, no storage).
TEST(ServerFunctions, AiProxyRelaysOnlyTheFieldsTheAppSends)
{
    HttpFake upstream;
    for (int i = 0; i < 2; ++i)
        upstream.enqueue("POST", "/v1/chat/completions",
                         FakeAnswer::json(QJsonDocument(QJsonObject{{"choices", QJsonArray{}}})));
    ServerFixture server(ServerFixture::Options{.aiEndpoint = upstream.url("/v1/chat/completions"),
                                                .aiKey = "sk-server-side"});
    const QString token = userToken(server);
    QJsonObject app = kChat.object();
    app.insert("response_format", QJsonObject{{"type", "json_object"}});
    QJsonObject costly = app;
    costly.insert("n", 128);
    costly.insert("tools", QJsonArray{QJsonObject{{"type", "function"},
                                                  {"function", QJsonObject{{"name", "lookup"}}}}});
    costly.insert("store", true);
    costly.insert("service_tier", "priority");
    costly.insert("audio", QJsonObject{{"voice", "alloy"}, {"format", "wav"}});
    costly.insert("modalities", QJsonArray{"text", "audio"});
    costly.insert("max_completion_tokens", 100000);

    for (const QJsonObject& body : {app, costly})
        ASSERT_EQ(server.request("POST", "/functions/v1/ai-proxy/chat", QJsonDocument(body), token)
                      .status,
                  200);
    ASSERT_EQ(upstream.requests().size(), 2);
    // As text, so a failure shows the fields.
    const auto text = [](const QJsonObject& o) { return QJsonDocument(o).toJson().toStdString(); };
    for (const auto& sent : upstream.requests())
        EXPECT_EQ(text(QJsonDocument::fromJson(sent.body).object()), text(app));
}

TEST(ServerFunctions, AiProxyRefusesWithoutConfigurationUserOrKey)
{
    HttpFake upstream;
    ServerFixture configured(ServerFixture::Options{
        .aiEndpoint = upstream.url("/v1/chat/completions"), .aiKey = "sk-server-side"});
    const auto anonymous = chat(configured, {});
    EXPECT_EQ(anonymous.status, 401);
    EXPECT_FALSE(
        anonymous.object().value("error").toObject().value("message").toString().isEmpty());
    EXPECT_EQ(chat(configured, "forged.token.value").status, 401);
    const auto noKey = configured.request(
        "POST", "/functions/v1/ai-proxy/chat", kChat, "wrong-key",
        {{"apikey", "wrong-key"}, {"x-user-token", userToken(configured).toUtf8()}});
    EXPECT_EQ(noKey.status, 401);
    EXPECT_TRUE(upstream.requests().isEmpty());

    ServerFixture bare;
    const auto unconfigured = chat(bare, userToken(bare));
    EXPECT_EQ(unconfigured.status, 503);
    EXPECT_TRUE(
        unconfigured.object().value("error").toObject().value("message").toString().contains(
            "not configured"));
}

TEST(ServerFunctions, AiProxyReportsAnUnreachableServiceAsBadGateway)
{
    quint16 closedPort = 0;
    {
        HttpFake gone;
        closedPort = quint16(gone.baseUrl().port());
    }
    ServerFixture server(ServerFixture::Options{
        .aiEndpoint =
            QUrl(QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(closedPort)),
        .aiKey = "sk-server-side"});
    EXPECT_EQ(chat(server, userToken(server)).status, 502);
}

// The AI service refuses the server's own key: the service has failed, not the caller's token,
// and its text (which may quote part of the key) stays behind.
TEST(ServerFunctions, AiProxyAnswersTheServicesRefusalOfItsKeyAsItsOwnFailure)
{
    HttpFake upstream;
    const QByteArray refusal =
        R"({"error":{"message":"Incorrect API key provided: sk-serv****side.",)"
        R"("type":"invalid_request_error","code":"invalid_api_key"}})";
    for (const int status : {401, 403})
        upstream.enqueue("POST", "/v1/chat/completions", FakeAnswer{status, refusal});
    ServerFixture server(ServerFixture::Options{.aiEndpoint = upstream.url("/v1/chat/completions"),
                                                .aiKey = "sk-server-side"});
    const QString token = userToken(server);
    for (const int status : {401, 403}) {
        SCOPED_TRACE(status);
        const auto reply = chat(server, token);
        EXPECT_EQ(reply.status, 502);
        const QJsonObject error = reply.object().value("error").toObject();
        EXPECT_EQ(error.value("code").toString().toStdString(), "ai_provider_refused");
        // The app shows it as the service's failure.
        EXPECT_EQ(error.value("message").toString().toStdString(),
                  "The AI service is unavailable.");
        EXPECT_FALSE(reply.body.contains("sk-serv") || reply.body.contains("invalid_api_key"))
            << reply.body.toStdString();
    }
    EXPECT_EQ(upstream.requests().size(), 2);
}

TEST(ServerFunctions, AiProxySurvivesACallerThatHangsUpEarly)
{
    HttpFake upstream;
    FakeAnswer slow = FakeAnswer::json(QJsonDocument(QJsonObject{{"choices", QJsonArray{}}}));
    slow.delay = std::chrono::milliseconds(800);
    upstream.enqueue("POST", "/v1/chat/completions", slow);
    ServerFixture server(ServerFixture::Options{.aiEndpoint = upstream.url("/v1/chat/completions"),
                                                .aiKey = "sk-server-side"});
    const QString token = userToken(server);

    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(server.baseUrl().toString() + "/functions/v1/ai-proxy/chat"));
    request.setRawHeader("Authorization", "Bearer " + server.anonKey().toUtf8());
    request.setRawHeader("x-user-token", token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    std::unique_ptr<QNetworkReply> early(network.post(request, kChat.toJson()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return upstream.requests().size() == 1; }));
    early->abort();
    // The next answer is held as long, so the abandoned relay completes first; the server then
    // keeps serving.
    FakeAnswer next = FakeAnswer::json(QJsonDocument(QJsonObject{{"id", "2"}}));
    next.delay = slow.delay;
    upstream.enqueue("POST", "/v1/chat/completions", next);
    EXPECT_EQ(chat(server, token).status, 200);
}

TEST(ServerFunctions, HostedOAuthFunctionsAreNotAvailableLocally)
{
    ServerFixture server;
    // Slack's connect starts with its start address too: the app hears the reason at once.
    for (const char* path :
         {"/functions/v1/microsoft-oauth/start-url?service=outlook",
          "/functions/v1/linear-oauth/start-url", "/functions/v1/slack-oauth/start-url",
          "/functions/v1/slack-oauth/authorize", "/functions/v1/slack-oauth/token?session=k"}) {
        const auto reply = server.request("GET", path);
        EXPECT_EQ(reply.status, 501) << path;
        EXPECT_TRUE(reply.object().value("error").toString().contains(
            "not available on the local back end"))
            << path;
    }
}
