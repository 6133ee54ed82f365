// The store failing under a request whose user token is checked (the session is looked up): each
// route family answers 500 without the store's words, and the server goes on answering.
#include "RawHttpConnection.h"
#include "ServerFixture.h"
#include "StoreFault.h"
#include "UntakenAnswers.h"

#include <QJsonArray>
#include <QTcpSocket>
#include <QTest>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>

using ovra::test::answerWaitsUntaken;
using ovra::test::RawHttpConnection;
using ovra::test::ServerFixture;
using ovra::test::StoreFault;
using ovra::test::userWithLargeAccounts;

namespace {

struct FailingRoute
{
    const char* name;
    /// Sends the route's request as its usual client does, with the user's `token`.
    std::function<ServerFixture::Reply(ServerFixture&, const QString& token)> send;
    /// The answer once the store works again.
    int recovered;
};

void PrintTo(const FailingRoute& route, std::ostream* out)
{
    *out << route.name;
}

/// The app's way of calling a function: the anon key as bearer, the user's token aside.
ServerFixture::Reply callAsTheApp(ServerFixture& server, const QByteArray& method,
                                  const QString& path, const QString& token,
                                  const QJsonDocument& body = {})
{
    return server.request(method, path, body, {}, {{"x-user-token", token.toUtf8()}});
}

const QJsonDocument kChatRequest(QJsonObject{
    {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "Say 'ok'."}}}}});

const FailingRoute kFailingRoutes[] = {
    {"Tables",
     [](ServerFixture& s, const QString& token) {
         return s.request("GET", "/rest/v1/users?select=id", {}, token);
     },
     200},
    {"AuthUserRoutes",
     [](ServerFixture& s, const QString& token) {
         return s.request("GET", "/auth/v1/user", {}, token);
     },
     200},
    {"Functions",
     [](ServerFixture& s, const QString& token) {
         return s.request("POST", "/functions/v1/morning-brief", {}, token);
     },
     501},
    // No AI endpoint is configured, so the proxy answers 503 once it takes the request.
    {"AiProxyWithTheTokenAside",
     [](ServerFixture& s, const QString& token) {
         return callAsTheApp(s, "POST", "/functions/v1/ai-proxy/chat", token, kChatRequest);
     },
     503},
    {"AiProxyWithTheTokenAsBearer",
     [](ServerFixture& s, const QString& token) {
         return s.request("POST", "/functions/v1/ai-proxy/chat", kChatRequest, token);
     },
     503},
    // No client is configured for the service, so its functions answer 501.
    {"OAuthFunctionsWithTheTokenAside",
     [](ServerFixture& s, const QString& token) {
         return callAsTheApp(s, "GET", "/functions/v1/linear-oauth/start-url", token);
     },
     501},
    {"OAuthFunctionsWithTheTokenAsBearer",
     [](ServerFixture& s, const QString& token) {
         return s.request("POST", "/functions/v1/notion-oauth/claim?session=k", {}, token);
     },
     501},
};

class ServerStoreFailure : public ::testing::TestWithParam<FailingRoute>
{};

TEST_P(ServerStoreFailure, IsAnswered500AndTheServerGoesOn)
{
    const FailingRoute& route = GetParam();
    ServerFixture server;
    ASSERT_TRUE(server.isRunning());
    const QString token =
        server.signUp("ada@example.com", "secret-pass").value("access_token").toString();
    ASSERT_FALSE(token.isEmpty());
    {
        StoreFault fault(server.server().database(), "auth_refresh_tokens");
        const ServerFixture::Reply failed = route.send(server, token);
        EXPECT_GT(fault.refused(), 0) << "the request never read the store";
        EXPECT_EQ(failed.status, 500) << failed.body.constData();
        // SQLite's message names what failed; the client learns nothing of it.
        EXPECT_FALSE(failed.body.contains("auth")) << failed.body.constData();
        EXPECT_FALSE(failed.body.contains("not authorized")) << failed.body.constData();
    }
    const ServerFixture::Reply again = route.send(server, token);
    EXPECT_EQ(again.status, route.recovered) << again.body.constData();
}

INSTANTIATE_TEST_SUITE_P(RouteFamilies, ServerStoreFailure, ::testing::ValuesIn(kFailingRoutes),
                         [](const auto& info) { return std::string(info.param.name); });

// How a connection the client reads straight from its socket ends: what came, and whether it was
// reset rather than closed (Qt reports both as a close).
struct ConnectionEnd
{
    QByteArray bytes;
    bool ended = false;
    bool reset = false;
};

ConnectionEnd readToTheEnd(QTcpSocket& socket, int timeoutMs)
{
    ConnectionEnd end;
    const int fd = int(socket.socketDescriptor());
    // Ended or not, the caller judges what came.
    (void)QTest::qWaitFor(
        [&] {
            char buffer[64 << 10];
            while (true) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0) {
                    end.bytes.append(buffer, n);
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    return false;
                end.ended = true;
                end.reset = n < 0 && errno == ECONNRESET;
                return true;
            }
        },
        timeoutMs);
    return end;
}

/// A server that drops a client taking nothing only after 10 minutes.
ServerFixture::Options patientServer()
{
    return {.configure = [](ovra::server::ServerOptions& o) {
        o.peerBacklog = {16 << 10, 64 << 20, std::chrono::seconds(600)};
    }};
}

/// A read of the user's connected accounts, their columns `select`, over HTTP/`version`.
QByteArray rowRead(ServerFixture& server, const QString& token, const QByteArray& select,
                   const QByteArray& version = "1.1")
{
    return RawHttpConnection::request("GET", "/rest/v1/connected_accounts?select=" + select,
                                      {{"apikey", server.anonKey().toUtf8()},
                                       {"Authorization", "Bearer " + token.toUtf8()}})
        .replace(" HTTP/1.1\r\n", " HTTP/" + version + "\r\n");
}

class ServerStoreFailureUnderway : public ::testing::TestWithParam<std::string>
{};

// A table read sends its rows as the client takes them: the store failing after the answer has
// begun resets the connection before the answer's end, so the client never takes it for whole,
// also one whose body would end with the connection (HTTP/1.0).
TEST_P(ServerStoreFailureUnderway, ResetsTheConnectionOfARowReadBegunAndTheServerGoesOn)
{
    constexpr qsizetype kNote = 16 << 10;
    constexpr int kRows = 16;
    ServerFixture server(patientServer());
    const QString token =
        userWithLargeAccounts(server, kRows, kNote).value("access_token").toString();

    // The client takes nothing until the first piece is written and the store fails; then it
    // reads its socket itself, to tell a reset from a close.
    RawHttpConnection client(server.baseUrl());
    ASSERT_TRUE(answerWaitsUntaken(
        server, client, rowRead(server, token, "metadata", QByteArray::fromStdString(GetParam()))));
    {
        StoreFault fault(server.server().database(), "connected_accounts");
        const ConnectionEnd ended = readToTheEnd(client.socket(), 30000);
        ASSERT_TRUE(ended.ended);
        EXPECT_TRUE(ended.reset);
        EXPECT_TRUE(ended.bytes.contains(" 200 OK\r\n"));
        EXPECT_LT(ended.bytes.size(), kRows * kNote);
        EXPECT_GT(fault.refused(), 0);
    }
    const ServerFixture::Reply again =
        server.request("GET", "/rest/v1/connected_accounts?select=id", {}, token);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.json().array().size(), kRows);
}

INSTANTIATE_TEST_SUITE_P(HttpVersions, ServerStoreFailureUnderway, ::testing::Values("1.1", "1.0"),
                         [](const auto& info) {
                             return "Http" + std::string(info.param).replace(1, 1, "_");
                         });

// A row deleted after a read listed its rows, before its piece is made, is no failure of the
// store: it is left out, and the answer ends whole on a connection kept open.
TEST(ServerRowRead, LeavesOutARowDeletedWhileTheReadIsUnderway)
{
    constexpr qsizetype kNote = 16 << 10;
    // 1 MiB of rows: far more than the kernels and the bound hold ahead of a client taking none.
    constexpr int kRows = 64;
    ServerFixture server(patientServer());
    const QString token =
        userWithLargeAccounts(server, kRows, kNote).value("access_token").toString();

    RawHttpConnection client(server.baseUrl());
    ASSERT_TRUE(
        answerWaitsUntaken(server, client, rowRead(server, token, "provider_account_id,metadata")));
    // One row in the middle, and the last, whose piece ends the answer.
    for (const char* gone : {"40", "63"})
        ASSERT_EQ(
            server
                .request("DELETE",
                         QStringLiteral("/rest/v1/connected_accounts?provider_account_id=eq.") +
                             gone,
                         {}, token)
                .status,
            204);

    client.startTaking();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !client.answers().isEmpty() || !client.isOpen(); }, 30000));
    ASSERT_EQ(client.answers().size(), 1) << "the connection ended short of the answer";
    EXPECT_EQ(client.answers().first().status, 200);
    QStringList sent;
    for (const QJsonValue& row : QJsonDocument::fromJson(client.answers().first().body).array())
        sent.append(row["provider_account_id"].toString());
    EXPECT_EQ(sent.size(), kRows - 2);
    EXPECT_FALSE(sent.contains("40"));
    EXPECT_FALSE(sent.contains("63"));
    EXPECT_TRUE(client.isOpen());
}

} // namespace
