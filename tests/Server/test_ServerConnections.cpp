// ovra-server's connections: requests read whole up to the body limit however their bytes are
// split, several requests on one connection, heads whose headers the HTTP layer would read
// otherwise than the guard (and generated heads read by both alike), heads and bodies that
// trickle in too slowly, and the connections one client address may hold.
#include "GuardedTcpServer.h"
#include "HeadReader.h"
#include "OvraServer.h"
#include "RawHttpConnection.h"
#include "RequestHead.h"
#include "ServerFixture.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

using ovra::test::RawHttpConnection;
using ovra::test::ServerFixture;

namespace {
using Headers = QList<QPair<QByteArray, QByteArray>>;

struct User
{
    QByteArray id;
    QByteArray token;
};

User signUp(ServerFixture& server, const QString& email)
{
    const QJsonObject session = server.signUp(email, "secret-pass");
    return {session.value("user").toObject().value("id").toString().toUtf8(),
            session.value("access_token").toString().toUtf8()};
}

Headers as(ServerFixture& server, const User& user)
{
    return {{"apikey", server.anonKey().toUtf8()},
            {"Authorization", "Bearer " + user.token},
            {"Content-Type", "application/json"}};
}

/// A connected account of exactly `size` bytes of JSON, its display name padding it out.
QByteArray accountOfSize(const User& user, const QByteArray& accountId, qsizetype size)
{
    const QByteArray start = R"({"user_id":")" + user.id + R"(","provider":"imap",)" +
                             R"("provider_account_id":")" + accountId + R"(","display_name":")";
    const QByteArray end = "\"}";
    return start + QByteArray(size - start.size() - end.size(), 'x') + end;
}

QByteArray insert(ServerFixture& server, const User& user, const QByteArray& body)
{
    return RawHttpConnection::request("POST", "/rest/v1/connected_accounts", as(server, user),
                                      body);
}

/// Length of the display name stored for `accountId`; -1 when there is no such account.
qsizetype storedNameLength(ServerFixture& server, const User& user, const QByteArray& accountId)
{
    const auto reply = server.request(
        "GET",
        "/rest/v1/connected_accounts?select=display_name&provider_account_id=eq." + accountId, {},
        QString::fromUtf8(user.token));
    const QJsonArray rows = reply.json().array();
    return rows.size() == 1 ? rows.first().toObject().value("display_name").toString().size() : -1;
}

std::vector<int> statuses(RawHttpConnection& connection)
{
    std::vector<int> out;
    for (const RawHttpConnection::Answer& answer : connection.answers())
        out.push_back(answer.status);
    return out;
}

/// True once the server has closed the connection or answered more than one request.
bool waitForCloseOrASecondAnswer(RawHttpConnection& connection, int timeoutMs = 10000)
{
    return QTest::qWaitFor([&] { return !connection.isOpen() || connection.answers().size() > 1; },
                           timeoutMs);
}

/// `head` percent-encoded, its long runs of padding shortened.
QByteArray shown(const QByteArray& head)
{
    static const QRegularExpression run("(v{8})v{8,}");
    return QString::fromLatin1(head.toPercentEncoding(" :/,")).replace(run, "\\1...").toLatin1();
}

/// A client's text frame; the all-zero mask leaves the payload as it is (RFC 6455, 5.3).
QByteArray maskedTextFrame(const QByteArray& payload)
{
    Q_ASSERT(payload.size() < 126);
    return "\x81" + QByteArray(1, char(0x80 | payload.size())) + QByteArray(4, '\0') + payload;
}

/// Whole frames the server sent in `data` (RFC 6455, 5.2).
qsizetype frameCount(const QByteArray& data)
{
    qsizetype count = 0;
    qsizetype at = 0;
    while (at + 2 <= data.size()) {
        qsizetype length = quint8(data[at + 1]) & 0x7f;
        qsizetype header = 2;
        if (length == 126) {
            if (at + 4 > data.size())
                break;
            length = (quint8(data[at + 2]) << 8) | quint8(data[at + 3]);
            header = 4;
        }
        if (at + header + length > data.size())
            break;
        at += header + length;
        ++count;
    }
    return count;
}

/// The HTTP layer alone behind the guard: it notes the body of each request it read, by path,
/// and takes an upgrade and answers in turn as ovra-server does.
class ReadingLayer : public QAbstractHttpServer
{
public:
    ReadingLayer()
    {
        connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
            while (hasPendingWebSocketConnections())
                nextPendingWebSocketConnection()->abort();
        });
    }

    QHash<QString, QByteArray> bodies;
    /// While set, answers wait for releaseAnswers().
    bool holdAnswers = false;
    /// Of each answer's body.
    qsizetype answerBytes = 0;

    void releaseAnswers()
    {
        holdAnswers = false;
        for (const auto& answer : std::exchange(m_held, {}))
            answer();
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        bodies.insert(request.url().path(), request.body());
        if (ovra::server::upgradesToWebSocket(request))
            return true;
        auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
        const QPointer guard = ovra::server::ConnectionGuard::of(socket);
        const auto answer = [guard, responder, turn = guard->takeTurn(), bytes = answerBytes] {
            if (guard)
                guard->answer(turn, bytes,
                              [responder, bytes](ovra::server::ConnectionGuard::Framing&)
                                  -> std::optional<qint64> {
                                  responder->write(QByteArray(bytes, 'a'), "text/plain");
                                  return std::nullopt;
                              });
        };
        if (holdAnswers)
            m_held.push_back(answer);
        else
            answer();
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    std::vector<std::function<void()>> m_held;
};

/// Heads of the shapes the guard and the HTTP layer could read apart: odd names and bytes,
/// repeated and odd lengths, upgrade forms, field counts and line lengths at the HTTP layer's
/// limits. The same seed makes the same heads.
class HeadMaker
{
public:
    explicit HeadMaker(quint32 seed) : m_random(seed) {}

    /// A whole head, blank line included, for `path`.
    QByteArray head(const QByteArray& path)
    {
        QList<QByteArray> lines{"Host: ovra"};
        // About a third are shaped as upgrades, which a length would mostly spoil.
        const bool upgrade = chance(35);
        if (chance(upgrade ? 15 : 60)) {
            lines.append("Content-Length: " + length());
            if (chance(10))
                lines.append(pick(kLengthNames) + ": " + length());
        }
        if (chance(5))
            lines.append("Transfer-Encoding: chunked");
        if (upgrade || chance(30)) {
            lines.append(pick(kConnectionNames) + ": " + pick(kConnections));
            if (chance(10))
                lines.append(pick(kConnectionNames) + ": " + pick(kConnections));
        }
        if (upgrade || chance(30)) {
            lines.append("Upgrade: " + pick(chance(60) ? kWebSocket : kOtherUpgrades));
            if (chance(8))
                lines.append("Upgrade: " + pick(kWebSocket));
        }
        if (upgrade || chance(20))
            lines += {"Sec-WebSocket-Version: 13", "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="};
        if (chance(30))
            lines.append(oddName() + ":" + pick(kValues));
        if (chance(10))
            lines.append("X-Long: " + QByteArray(m_random.bounded(8189, 8196) - 8, 'v'));
        if (chance(10)) {
            const int count = m_random.bounded(98, 103);
            for (int i = 0; lines.size() < count; ++i)
                lines.append("X-" + QByteArray::number(i) + ": a");
        }
        std::shuffle(lines.begin(), lines.end(), m_random);
        if (chance(3))
            lines.insert(m_random.bounded(int(lines.size()) + 1), " folded");
        if (chance(3))
            lines.insert(m_random.bounded(int(lines.size()) + 1), "No colon");
        const QByteArray end = chance(20) ? "\n" : "\r\n";
        const QByteArray method = upgrade || chance(50) ? "GET " : "POST ";
        return method + path + " HTTP/1.1" + end + lines.join(end) + end + end;
    }

private:
    inline static const QList<QByteArray> kLengths{"0", "3", "17", "03", " 3 "};
    inline static const QList<QByteArray> kBadLengths{
        "+3", "3, 3", "-1", "", "x", "1048577", "99999999999999999999"};
    inline static const QList<QByteArray> kLengthNames{"Content-Length", "content-length",
                                                       "CONTENT-LENGTH", "Content-Length "};
    inline static const QList<QByteArray> kConnectionNames{"Connection", "connection",
                                                           "CONNECTION"};
    inline static const QList<QByteArray> kConnections{
        "Upgrade", "upgrade",    "keep-alive, Upgrade", "keep-alive,Upgrade", "Upgrade, close",
        "close",   "keep-alive", "notupgraded",         "x-upgrade-y",        "UPGRADE"};
    inline static const QList<QByteArray> kWebSocket{"websocket", "WebSocket", " WEBSOCKET"};
    inline static const QList<QByteArray> kOtherUpgrades{"websocket, h2c", "h2c", "", "websocket2"};
    inline static const QList<QByteArray> kValues{
        "a", "", " spaced ", QByteArray("a\0b", 3), "\xFF\xFE", "a\rb", "\t"};

    QByteArray length() { return pick(chance(70) ? kLengths : kBadLengths); }
    bool chance(int percent) { return int(m_random.bounded(100)) < percent; }
    const QByteArray& pick(const QList<QByteArray>& from)
    {
        return from[m_random.bounded(int(from.size()))];
    }
    /// Empty, a token, or a token with any byte but a line feed put in.
    QByteArray oddName()
    {
        QByteArray name = "X-Odd";
        if (chance(10))
            return {};
        if (chance(20))
            return name;
        char byte = '\n';
        while (byte == '\n')
            byte = char(m_random.bounded(256));
        return name.insert(m_random.bounded(int(name.size()) + 1), byte);
    }

    QRandomGenerator m_random;
};
} // namespace

TEST(ServerConnections, BodiesUpToTheLimitAreReadWholeHoweverTheyAreSplit)
{
    ServerFixture server;
    const User ada = signUp(server, "ada@example.com");
    const qsizetype limit = 1 << 20;
    struct Case
    {
        const char* name;
        qsizetype size;
        int status;
    };
    const QList<Case> cases{
        {"60 KB", 60 * 1000, 201}, {"100 KB", 100 * 1000, 201},   {"900 KB", 900 * 1000, 201},
        {"1 MiB", limit, 201},     {"1 MiB + 1", limit + 1, 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray id = QByteArray("size-") + QByteArray::number(c.size);
        const QByteArray request = insert(server, ada, accountOfSize(ada, id, c.size));
        const qsizetype firstPart = request.indexOf("\r\n\r\n") + 4 + 1024;
        RawHttpConnection connection(server.baseUrl());
        ASSERT_TRUE(connection.waitForConnected());
        // The head and the start of the body, a pause in which the server reads them, the rest.
        // A request over the limit is refused on its head: the rest is never needed.
        connection.write(request.left(firstPart));
        const bool refused = c.status == 413;
        if (!connection.waitForAnswers(1, refused ? 10000 : 300))
            connection.write(request.mid(firstPart));
        ASSERT_TRUE(connection.waitForAnswers(1));
        EXPECT_EQ(connection.answers().first().status, c.status)
            << connection.answers().first().body.constData();
        // The whole body was read: the name it carried is stored in full.
        const qsizetype name = c.size - accountOfSize(ada, id, 0).size();
        EXPECT_EQ(storedNameLength(server, ada, id), c.status == 201 ? name : -1);
    }
}

TEST(ServerConnections, PipelinedRequestsAreEachAnsweredInTurn)
{
    ServerFixture server;
    const User ada = signUp(server, "ada@example.com");
    const QByteArray list = RawHttpConnection::request(
        "GET", "/rest/v1/connected_accounts?select=provider_account_id", as(server, ada));
    const QByteArray requests = insert(server, ada, accountOfSize(ada, "a", 200 * 1000)) + list +
                                insert(server, ada, accountOfSize(ada, "b", 300 * 1000)) + list;
    RawHttpConnection connection(server.baseUrl());
    ASSERT_TRUE(connection.waitForConnected());
    // Split inside the first body, inside the second head and inside the third body, with a
    // pause after each part so that the server reads the requests as they come.
    const qsizetype secondHead = requests.indexOf("GET ");
    qsizetype at = 0;
    for (const qsizetype split : {qsizetype(100 * 1000), secondHead + 20, secondHead + 50 * 1000}) {
        connection.write(requests.mid(at, split - at));
        at = split;
        QTest::qWait(100);
    }
    connection.write(requests.mid(at));
    ASSERT_TRUE(connection.waitForAnswers(4));
    const auto answers = connection.answers();
    EXPECT_EQ(answers[0].status, 201);
    EXPECT_EQ(QJsonDocument::fromJson(answers[1].body).array().size(), 1);
    EXPECT_EQ(answers[2].status, 201);
    EXPECT_EQ(QJsonDocument::fromJson(answers[3].body).array().size(), 2);
    EXPECT_TRUE(connection.isOpen());
}

TEST(ServerConnections, AConnectionClosesAfterAnAnswerUnlessTheRequestKeepsIt)
{
    ServerFixture server;
    const QByteArray get = RawHttpConnection::request(
        "GET", "/rest/v1/connected_accounts?select=id", {{"apikey", server.anonKey().toUtf8()}});
    const auto asked = [&](const QByteArray& version, const QByteArray& connection) {
        QByteArray request = get;
        request.replace("HTTP/1.1", version);
        if (!connection.isEmpty())
            request.replace("Host: ovra\r\n", "Host: ovra\r\nConnection: " + connection + "\r\n");
        return request;
    };
    struct Case
    {
        const char* name;
        QByteArray request;
        bool kept;
    };
    const QList<Case> cases{
        {"HTTP/1.0", asked("HTTP/1.0", {}), false},
        {"HTTP/1.0, keep-alive", asked("HTTP/1.0", "Keep-Alive"), true},
        {"HTTP/1.1", asked("HTTP/1.1", {}), true},
        {"HTTP/1.1, close", asked("HTTP/1.1", "close"), false},
        {"HTTP/1.1, close among other options", asked("HTTP/1.1", "TE, close"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpConnection connection(server.baseUrl());
        connection.write(c.request);
        ASSERT_TRUE(connection.waitForAnswers(1));
        EXPECT_EQ(connection.answers().first().status, 200);
        // Far sooner than the idle limit.
        EXPECT_EQ(connection.waitForClose(c.kept ? 1500 : 10000), !c.kept);
        if (!c.kept)
            continue;
        connection.write(c.request);
        ASSERT_TRUE(connection.waitForAnswers(2));
        EXPECT_EQ(connection.answers().last().status, 200);
    }
}

// A sign-in is answered once its password hash is checked on another thread, after requests
// sent behind it would be answered at once.
TEST(ServerConnections, AnswersLeaveInTheOrderOfTheirRequests)
{
    ServerFixture server;
    const User ada = signUp(server, "ada@example.com");
    const QByteArray signIn = RawHttpConnection::request(
        "POST", "/auth/v1/token?grant_type=password",
        {{"apikey", server.anonKey().toUtf8()}, {"Content-Type", "application/json"}},
        R"({"email":"ada@example.com","password":"wrong-pass"})");
    const QByteArray list = RawHttpConnection::request(
        "GET", "/rest/v1/connected_accounts?select=provider_account_id", as(server, ada));
    RawHttpConnection connection(server.baseUrl());
    connection.write(signIn + insert(server, ada, accountOfSize(ada, "a", 200)) + signIn + list);
    ASSERT_TRUE(connection.waitForAnswers(4));
    EXPECT_EQ(statuses(connection), (std::vector<int>{400, 201, 400, 200}));
    EXPECT_EQ(QJsonDocument::fromJson(connection.answers()[3].body).array().size(), 1);
    EXPECT_TRUE(connection.isOpen());
}

// HTTP/1.1 (RFC 9112, 9.6): what follows a request that closes the connection is not processed.
TEST(ServerConnections, NothingSentAfterARequestThatClosesTheConnectionIsProcessed)
{
    ServerFixture server;
    const User ada = signUp(server, "ada@example.com");
    const QByteArray key = server.anonKey().toUtf8();
    const QByteArray wrongSignIn = RawHttpConnection::request(
        "POST", "/auth/v1/token?grant_type=password",
        {{"apikey", key}, {"Content-Type", "application/json"}, {"Connection", "close"}},
        R"({"email":"ada@example.com","password":"wrong-pass"})");
    const QByteArray list = RawHttpConnection::request(
        "GET", "/rest/v1/connected_accounts?select=id", {{"apikey", key}, {"Connection", "close"}});
    struct Case
    {
        const char* name;
        QByteArray closing;
        int status;
        /// Whether the request behind goes in the same write as the closing one or a later one.
        bool sameWrite;
    };
    const QList<Case> cases{
        {"answered later, same write", wrongSignIn, 400, true},
        {"answered later, written after", wrongSignIn, 400, false},
        {"answered at once, same write", list, 200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray id = "behind-" + QByteArray::number(&c - cases.data());
        const QByteArray behind = insert(server, ada, accountOfSize(ada, id, 200));
        RawHttpConnection connection(server.baseUrl());
        connection.write(c.sameWrite ? c.closing + behind : c.closing);
        if (!c.sameWrite)
            connection.write(behind);
        ASSERT_TRUE(connection.waitForClose());
        EXPECT_EQ(statuses(connection), std::vector<int>{c.status});
        EXPECT_EQ(storedNameLength(server, ada, id), -1);
    }
}

TEST(ServerConnections, ARequestRefusedOnItsHeadIsAnsweredAfterTheRequestsBeforeIt)
{
    ServerFixture server;
    signUp(server, "ada@example.com");
    const QByteArray key = server.anonKey().toUtf8();
    const QByteArray signIn =
        RawHttpConnection::request("POST", "/auth/v1/token?grant_type=password",
                                   {{"apikey", key}, {"Content-Type", "application/json"}},
                                   R"({"email":"ada@example.com","password":"wrong-pass"})");
    struct Case
    {
        const char* name;
        QByteArray head;
        int status;
    };
    const QList<Case> cases{
        {"body over the limit",
         "POST /rest/v1/connected_accounts HTTP/1.1\r\nHost: ovra\r\nContent-Length: 2000000"
         "\r\n\r\n",
         413},
        {"header name that is no token", "GET /rest/v1/x HTTP/1.1\r\nHost: ovra\r\nX@: a\r\n\r\n",
         400},
        // Its handshake's answer would come first.
        {"WebSocket upgrade",
         "GET /realtime/v1/websocket?apikey=" + key +
             "&vsn=1.0.0 HTTP/1.1\r\nHost: ovra\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
             "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
         400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpConnection connection(server.baseUrl());
        connection.write(signIn + c.head);
        ASSERT_TRUE(connection.waitForClose());
        EXPECT_EQ(statuses(connection), (std::vector<int>{400, c.status}));
        EXPECT_TRUE(connection.answers().value(0).body.contains("invalid_credentials"));
    }
}

TEST(ServerConnections, AtMost32RequestsOfAConnectionWaitForTheirAnswers)
{
    ReadingLayer layer;
    layer.holdAnswers = true;
    auto* tcp = new ovra::server::GuardedTcpServer({1 << 20, 120000, 15000, 10000, 32768, {}}, 1000,
                                                   &layer);
    ASSERT_TRUE(tcp->listen(QHostAddress::LocalHost, 0));
    layer.bind(tcp);
    QByteArray requests;
    for (int i = 0; i < 40; ++i)
        requests += "GET /r" + QByteArray::number(i) + " HTTP/1.1\r\nHost: ovra\r\n\r\n";
    RawHttpConnection connection(QUrl("http://127.0.0.1:" + QString::number(tcp->serverPort())));
    connection.write(requests);
    ASSERT_TRUE(QTest::qWaitFor([&] { return layer.bodies.size() == 32; }, 10000));
    EXPECT_TRUE(connection.answers().isEmpty());
    layer.releaseAnswers();
    ASSERT_TRUE(connection.waitForClose());
    std::vector<int> expected(32, 200);
    expected.push_back(429);
    EXPECT_EQ(statuses(connection), expected);
    EXPECT_EQ(layer.bodies.size(), 32);
}

// An answer worked out later makes the client fall behind while the HTTP layer has begun to
// read its next request: the rest of the request is read on where it stopped once the client
// takes its answers.
TEST(ServerConnections, ARequestBegunWhenTheClientFallsBehindIsReadOnOnceItTakesItsAnswers)
{
    ReadingLayer layer;
    layer.holdAnswers = true;
    // Past the bound and what the kernels hold.
    layer.answerBytes = 512 << 10;
    const ovra::server::ConnectionLimits limits{
        1 << 20, 120000, 15000, 10000, 32768, {}, {16 << 10, 64 << 20, std::chrono::seconds(600)}};
    auto* tcp = new ovra::server::GuardedTcpServer(limits, 1000, &layer);
    ASSERT_TRUE(tcp->listen(QHostAddress::LocalHost, 0));
    layer.bind(tcp);
    RawHttpConnection client(QUrl("http://127.0.0.1:" + QString::number(tcp->serverPort())));
    ASSERT_TRUE(client.waitForConnected());
    QTcpSocket* end = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        end = tcp->findChild<QTcpSocket*>();
        return end != nullptr;
    }));
    end->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    client.stopTaking();

    client.write("GET /a HTTP/1.1\r\nHost: ovra\r\n\r\n"
                 "POST /b HTTP/1.1\r\nHost: ovra\r\nContent-Length: 10\r\n\r\n01234");
    // The HTTP layer has read /a and begun /b: nothing waits unread in the socket.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return layer.bodies.contains("/a") && end->bytesAvailable() == 0; }));
    layer.releaseAnswers();
    ASSERT_GT(end->bytesToWrite(), limits.backlog.bound);
    client.write("56789");
    client.startTaking();
    ASSERT_TRUE(client.waitForAnswers(2));
    EXPECT_EQ(statuses(client), (std::vector<int>{200, 200}));
    EXPECT_EQ(layer.bodies.value("/b").toStdString(), "0123456789");
    EXPECT_EQ(layer.bodies.size(), 2);
    EXPECT_TRUE(client.isOpen());
}

// A request cut off at its deadline while the client is behind on its answers is answered after
// those of the requests before it, each of which the HTTP layer still reads.
TEST(ServerConnections, ARequestCutOffWhileTheClientIsBehindIsAnsweredAfterThoseBeforeIt)
{
    ReadingLayer layer;
    // Past the bound and what the kernels hold.
    layer.answerBytes = 512 << 10;
    const ovra::server::ConnectionLimits limits{
        1 << 20, 120000, 1000, 10000, 32768, {}, {16 << 10, 64 << 20, std::chrono::seconds(600)}};
    auto* tcp = new ovra::server::GuardedTcpServer(limits, 1000, &layer);
    ASSERT_TRUE(tcp->listen(QHostAddress::LocalHost, 0));
    layer.bind(tcp);
    RawHttpConnection client(QUrl("http://127.0.0.1:" + QString::number(tcp->serverPort())));
    ASSERT_TRUE(client.waitForConnected());
    QTcpSocket* end = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        end = tcp->findChild<QTcpSocket*>();
        return end != nullptr;
    }));
    end->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    client.stopTaking();

    client.write("GET /a HTTP/1.1\r\nHost: ovra\r\n\r\n"
                 "GET /b HTTP/1.1\r\nHost: ovra\r\n\r\n"
                 "GET /c HTTP/1.1\r\nHo");
    // Taking nothing past the head deadline of /c.
    EXPECT_FALSE(client.waitForClose(2500));
    client.startTaking();
    ASSERT_TRUE(client.waitForClose(30000));
    EXPECT_EQ(statuses(client), (std::vector<int>{200, 200, 408}));
    EXPECT_TRUE(layer.bodies.contains("/b"));
}

TEST(ServerConnections, AHeaderTheHttpLayerWouldReadOtherwiseIsRefused)
{
    ServerFixture server;
    // Read as a body by one reader and as a request by the other, these bytes would be answered
    // without being checked.
    const QByteArray get = RawHttpConnection::request(
        "GET", "/rest/v1/connected_accounts?select=id", {{"apikey", server.anonKey().toUtf8()}});
    const QByteArray length = QByteArray::number(get.size());
    QByteArray manyHeaders = "Host: ovra\r\n";
    for (int i = 0; i < 100; ++i)
        manyHeaders += "X-" + QByteArray::number(i) + ": a\r\n";
    // With the length, one header more than the HTTP layer keeps.
    const QByteArray oneTooMany = manyHeaders.left(manyHeaders.indexOf("X-99:"));
    const auto named = [&](const QByteArray& name) {
        return "Host: ovra\r\n" + name + ": a\r\nContent-Length: " + length;
    };
    struct Case
    {
        const char* name;
        QByteArray headerLines;
        int status;
    };
    const QList<Case> cases{
        {"length on a line folded with a space", "Host: ovra\r\nX: a\r\n Content-Length: " + length,
         400},
        {"length on a line folded with a tab", "Host: ovra\r\nX: a\r\n\tContent-Length: " + length,
         400},
        {"first header line folded", " Content-Length: " + length + "\r\nHost: ovra", 400},
        {"space before the colon", "Host: ovra\r\nContent-Length : " + length, 400},
        {"tab before the colon", "Host: ovra\r\nContent-Length\t: " + length, 400},
        {"line without a colon", "Host: ovra\r\nX\r\nContent-Length: " + length, 400},
        {"more headers than the HTTP layer keeps", manyHeaders + "Content-Length: " + length, 431},
        {"one header more than the HTTP layer keeps", oneTooMany + "Content-Length: " + length,
         431},
        // The HTTP layer reads a head with a name that is no token (RFC 9110, 5.1) as one
        // without headers.
        {"empty header name", named(""), 400},
        {"@ in a header name", named("X@"), 400},
        {"quote in a header name", named("X\"Y"), 400},
        {"slash in a header name", named("X/Y"), 400},
        {"control byte in a header name", named("X" + QByteArray(1, '\x01') + "Y"), 400},
        {"non-ASCII byte in a header name", named("X\xC3\xA9"), 400},
        {"header line over 8 KiB",
         "Host: ovra\r\nX-Long: " + QByteArray(8193 - 8, 'v') + "\r\nContent-Length: " + length,
         400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpConnection connection(server.baseUrl());
        connection.write("POST /rest/v1/x HTTP/1.1\r\n" + c.headerLines + "\r\n\r\n" + get);
        ASSERT_TRUE(connection.waitForAnswers(1));
        EXPECT_TRUE(waitForCloseOrASecondAnswer(connection));
        EXPECT_EQ(statuses(connection), std::vector<int>{c.status});
        EXPECT_FALSE(connection.isOpen());
    }
}

TEST(ServerConnections, AHeadAtTheHttpLayersLimitsIsReadWhole)
{
    ServerFixture server;
    const QByteArray key = server.anonKey().toUtf8();
    // Read as a request, the body would be answered with 404.
    const QByteArray body =
        RawHttpConnection::request("GET", "/rest/v1/no_such_table", {{"apikey", key}});
    const QByteArray next = RawHttpConnection::request(
        "GET", "/rest/v1/connected_accounts?select=id", {{"apikey", key}});
    QByteArray hundred = "Host: ovra\r\napikey: " + key + "\r\n";
    for (int i = 3; i < 100; ++i)
        hundred += "X-" + QByteArray::number(i) + ": a\r\n";
    struct Case
    {
        const char* name;
        QByteArray headerLines;
    };
    const QList<Case> cases{
        {"as many headers as the HTTP layer keeps, the length the last", hundred},
        {"a header line of 8 KiB",
         "Host: ovra\r\napikey: " + key + "\r\nX-Long: " + QByteArray(8192 - 8, 'v') + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpConnection connection(server.baseUrl());
        connection.write("GET /rest/v1/connected_accounts?select=id HTTP/1.1\r\n" + c.headerLines +
                         "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body +
                         next);
        ASSERT_TRUE(connection.waitForAnswers(2));
        EXPECT_EQ(statuses(connection), (std::vector<int>{200, 200}));
        EXPECT_TRUE(connection.isOpen());
    }
}

// Blank space before a request line is kept with the request until the HTTP layer has read all
// of it, so it counts against the head's size: past it, the request is refused rather than left
// waiting for room in the connection's read buffer. It counts against its own request's head
// alone, not a later one's on the same connection.
TEST(ServerConnections, BlankSpaceBeforeARequestCountsAgainstItsHead)
{
    constexpr qint64 kMaxBody = 1024;
    ServerFixture server(
        {.configure = [](ovra::server::ServerOptions& o) { o.maxBodyBytes = kMaxBody; }});
    const QByteArray get = RawHttpConnection::request(
        "GET", "/rest/v1/connected_accounts?select=id", {{"apikey", server.anonKey().toUtf8()}});
    struct Case
    {
        const char* name;
        qsizetype blank;
        /// One answer per request, each sent once the one before is answered.
        std::vector<int> statuses;
    };
    const QList<Case> cases{
        {"a few blank lines", 64, {200}},
        {"more than a head and a body", ovra::server::HeadReader::kMaxBytes + kMaxBody, {431}},
        {"48 KiB before each of two requests on one connection", 48 << 10, {200, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpConnection connection(server.baseUrl());
        for (size_t i = 0; i < c.statuses.size(); ++i) {
            connection.write(QByteArray(c.blank / 2, '\r').replace("\r", "\r\n") + get);
            ASSERT_TRUE(connection.waitForAnswers(qsizetype(i) + 1, 10000));
        }
        EXPECT_EQ(statuses(connection), c.statuses);
    }
}

// The blank line that ends a head may come in two reads, split at any of its bytes; the bytes
// after it are the next request's, not the head's.
TEST(ServerConnections, AHeadWhoseEndingBlankLineComesInTwoReadsIsReadWhole)
{
    const QByteArray next = "GET /next HTTP/1.1\r\n";
    const struct
    {
        const char* name;
        QByteArray first;
        QByteArray second;
    } cases[] = {
        {"CR | LF CR LF", "GET / HTTP/1.1\r\nHost: ovra\r", "\n\r\n"},
        {"CR LF | CR LF", "GET / HTTP/1.1\r\nHost: ovra\r\n", "\r\n"},
        {"CR LF CR | LF", "GET / HTTP/1.1\r\nHost: ovra\r\n\r", "\n"},
        {"LF | LF", "GET / HTTP/1.1\nHost: ovra\n", "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ovra::server::HeadReader reader;
        EXPECT_EQ(reader.take(c.first), c.first.size());
        EXPECT_FALSE(reader.whole());
        EXPECT_EQ(reader.take(c.second + next), c.second.size());
        EXPECT_TRUE(reader.whole());
        EXPECT_EQ(reader.text().toStdString(), (c.first + c.second).toStdString());
    }
}

TEST(ServerConnections, ABodyOverTheLimitHiddenBehindAHeaderNameThatIsNoTokenIsRefused)
{
    ServerFixture server;
    const qsizetype size = 3 * (1 << 20);
    const QByteArray hidden =
        "POST /rest/v1/connected_accounts HTTP/1.1\r\nHost: ovra\r\napikey: " +
        server.anonKey().toUtf8() + "\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n";
    // A body of heads, which a guard that took the head above for one with a body would let
    // through one by one while the HTTP layer reads them as the hidden request's body.
    QByteArray innerHead = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 7; ++i)
        innerHead += "X-Pad: " + QByteArray(8000, 'p') + "\r\n";
    innerHead += "\r\n";
    QByteArray body = innerHead.repeated(size / innerHead.size());
    body += QByteArray(size - body.size(), '\n');
    RawHttpConnection connection(server.baseUrl());
    connection.write("POST /rest/v1/x HTTP/1.1\r\nHost: ovra\r\nX@: a\r\nContent-Length: " +
                     QByteArray::number(hidden.size()) + "\r\n\r\n" + hidden +
                     body.left(64 * 1024));
    ASSERT_TRUE(connection.waitForAnswers(1));
    if (connection.isOpen())
        connection.write(body.mid(64 * 1024));
    ASSERT_TRUE(waitForCloseOrASecondAnswer(connection, 30000));
    EXPECT_EQ(statuses(connection), std::vector<int>{400});
    EXPECT_FALSE(connection.isOpen());
}

TEST(ServerConnections, AnUpgradeTheHttpLayerWouldNotMakeLeavesTheConnectionGuarded)
{
    ServerFixture server;
    // Were the guard to take the connection for a WebSocket, it would let this through.
    const QByteArray chunked = "POST /rest/v1/connected_accounts HTTP/1.1\r\nHost: ovra\r\n"
                               "apikey: " +
                               server.anonKey().toUtf8() +
                               "\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n";
    struct Case
    {
        const char* name;
        QByteArray upgradeLines;
    };
    const QList<Case> cases{
        {"Upgrade twice", "Upgrade: websocket\r\nUpgrade: websocket"},
        {"space before the colon", "Upgrade : websocket"},
        {"folded line after it", "Upgrade: websocket\r\n x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpConnection connection(server.baseUrl());
        connection.write("GET /rest/v1/x HTTP/1.1\r\nHost: ovra\r\nConnection: upgrade\r\n" +
                         c.upgradeLines + "\r\n\r\n" + chunked);
        ASSERT_TRUE(connection.waitForAnswers(1));
        EXPECT_TRUE(connection.waitForClose());
        for (const RawHttpConnection::Answer& answer : connection.answers())
            EXPECT_TRUE(answer.status == 400 || answer.status == 411) << answer.status;
    }
}

TEST(ServerConnections, AWebSocketHandshakeWithoutConnectionUpgradeIsAnswered)
{
    ServerFixture server;
    // The HTTP layer does not upgrade without "Connection: Upgrade"; such a handshake is an
    // ordinary request, answered at once rather than left waiting for the idle limit.
    RawHttpConnection connection(server.baseUrl());
    connection.write("GET /realtime/v1/websocket?apikey=" + server.anonKey().toUtf8() +
                     "&vsn=1.0.0 HTTP/1.1\r\nHost: ovra\r\nUpgrade: websocket\r\n"
                     "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "\r\n");
    ASSERT_TRUE(connection.waitForAnswers(1, 10000));
    const int status = connection.answers().first().status;
    EXPECT_TRUE(status >= 400 && status < 500) << status;
}

TEST(ServerConnections, AHeadOrBodyThatTricklesInIsCutOffAtItsDeadline)
{
    ServerFixture server({.configure = [](ovra::server::ServerOptions& o) {
        o.headDeadlineSeconds = 1;
        o.bodyDeadlineSeconds = 1;
        o.bodyBytesPerSecond = 1 << 20;
    }});
    const QByteArray key = server.anonKey().toUtf8();
    const QByteArray get = RawHttpConnection::request(
        "GET", "/rest/v1/connected_accounts?select=id", {{"apikey", key}});
    const QByteArray post = RawHttpConnection::request("POST", "/rest/v1/connected_accounts",
                                                       {{"apikey", key}}, QByteArray(1000, ' '));
    const qsizetype postHead = post.indexOf("\r\n\r\n") + 4;
    // A request begun is answered 408; a connection with no byte of one is closed unanswered, as
    // a client may have opened it ahead of a request it writes as the deadline passes.
    struct Case
    {
        const char* name;
        /// Sent at once; then `trickle`, `step` bytes every tenth of a second.
        QByteArray start;
        QByteArray trickle;
        qsizetype step;
        /// None: closed without an answer.
        std::optional<int> status;
    };
    const QList<Case> cases{
        {"silent", {}, {}, 0, std::nullopt},
        {"blank lines alone", "\r\n\r\n", {}, 0, std::nullopt},
        {"head a few bytes at a time", {}, get, 3, 408},
        {"body a few bytes at a time", post.left(postHead), post.mid(postHead), 3, 408},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpConnection connection(server.baseUrl());
        ASSERT_TRUE(connection.waitForConnected());
        connection.write(c.start);
        qsizetype sent = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            connection.write(c.trickle.mid(sent, c.step));
            sent += c.step;
        });
        tick.start(100);
        EXPECT_TRUE(connection.waitForClose());
        tick.stop();
        if (!c.status) {
            EXPECT_TRUE(connection.answers().isEmpty());
            continue;
        }
        ASSERT_EQ(connection.answers().size(), 1);
        EXPECT_EQ(connection.answers().first().status, *c.status);
    }

    // Between requests a connection may stay quiet: the next head is due from its first byte,
    // and blank lines before it are no part of it.
    for (const auto& [name, first] : QList<QPair<const char*, QByteArray>>{
             {"quiet", get}, {"blank line after a body", post + "\r\n"}}) {
        SCOPED_TRACE(name);
        RawHttpConnection kept(server.baseUrl());
        kept.write(first);
        ASSERT_TRUE(kept.waitForAnswers(1));
        EXPECT_FALSE(kept.waitForClose(2500));
        EXPECT_EQ(kept.answers().size(), 1);
        kept.write(get);
        ASSERT_TRUE(kept.waitForAnswers(2));
        EXPECT_EQ(kept.answers().last().status, 200);
    }
}

TEST(ServerConnections, ABusyWebSocketOutlastsTheIdleLimit)
{
    ServerFixture server(
        {.configure = [](ovra::server::ServerOptions& o) { o.idleTimeoutSeconds = 1; }});
    QWebSocket socket;
    qsizetype replies = 0;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&] { ++replies; });
    QUrl url = server.baseUrl();
    url.setScheme("ws");
    url.setPath("/realtime/v1/websocket");
    url.setQuery("apikey=" + server.anonKey() + "&vsn=1.0.0");
    socket.open(url);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 10000));
    qsizetype sent = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        socket.sendTextMessage(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":")" +
                               QString::number(++sent) + "\"}");
    });
    heartbeat.start(200);
    // Three idle limits of steady traffic.
    EXPECT_FALSE(
        QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 3000));
    heartbeat.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return replies == sent; }, 10000));
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
}

TEST(ServerConnections, AnUpgradeAmongOtherConnectionOptionsIsFollowedAsAWebSocket)
{
    ServerFixture server({.configure = [](ovra::server::ServerOptions& o) {
        o.idleTimeoutSeconds = 1;
        o.headDeadlineSeconds = 1;
    }});
    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, quint16(server.baseUrl().port()));
    // As Firefox asks for it.
    socket.write("GET /realtime/v1/websocket?apikey=" + server.anonKey().toUtf8() +
                 "&vsn=1.0.0 HTTP/1.1\r\nHost: ovra\r\nConnection: keep-alive, Upgrade\r\n"
                 "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.contains("\r\n\r\n"); }, 10000));
    ASSERT_TRUE(received.startsWith("HTTP/1.1 101")) << received.constData();
    received.remove(0, received.indexOf("\r\n\r\n") + 4);
    qsizetype sent = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        socket.write(maskedTextFrame(R"({"topic":"phoenix","event":"heartbeat","payload":{},)"
                                     R"("ref":")" +
                                     QByteArray::number(++sent) + "\"}"));
    });
    heartbeat.start(200);
    // Three idle limits and head deadlines of steady traffic.
    EXPECT_FALSE(
        QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 3000));
    heartbeat.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frameCount(received) == sent; }, 10000))
        << frameCount(received) << " replies to " << sent << " heartbeats";
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
}

TEST(ServerConnections, AnUpgradeWhoseHandshakeStallsIsClosedAtTheHeadDeadline)
{
    ServerFixture server(
        {.configure = [](ovra::server::ServerOptions& o) { o.headDeadlineSeconds = 1; }});
    const QByteArray requestLine =
        "GET /realtime/v1/websocket?apikey=" + server.anonKey().toUtf8() + "&vsn=1.0.0 HTTP/1.1";
    const QList<QByteArray> fields{"Host: ovra", "Connection: Upgrade", "Upgrade: websocket",
                                   "Sec-WebSocket-Version: 13",
                                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="};
    const auto head = [&](const QByteArray& lineEnd, const QByteArray& blankLine) {
        return requestLine + lineEnd + fields.join(lineEnd) + lineEnd + blankLine;
    };
    // The HTTP layer takes each for an upgrade and hands it on to the WebSocket layer, which
    // waits for a head ending in CRLF CRLF before it answers.
    struct Case
    {
        const char* name;
        QByteArray head;
    };
    const QList<Case> cases{
        {"lines ending in LF alone", head("\n", "\n")},
        {"CRLF lines, the blank line LF alone", head("\r\n", "\n")},
    };
    std::vector<std::unique_ptr<RawHttpConnection>> connections;
    for (const Case& c : cases) {
        connections.push_back(std::make_unique<RawHttpConnection>(server.baseUrl()));
        connections.back()->write(c.head);
    }
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(connections[i]->waitForClose());
        EXPECT_EQ(statuses(*connections[i]), std::vector<int>{408});
    }
}

// Generated heads through the guard to the HTTP layer: every head the guard lets through must
// be read by the HTTP layer as the guard read it, or the two disagree on where requests begin.
TEST(ServerConnections, TheGuardReadsEveryHeadItLetsThroughAsTheHttpLayerDoes)
{
    using ovra::server::RequestHead;
    const qint64 maxBody = 1 << 20;
    ReadingLayer layer;
    auto* tcp = new ovra::server::GuardedTcpServer({maxBody, 120000, 15000, 10000, 32768, {}}, 1000,
                                                   &layer);
    ASSERT_TRUE(tcp->listen(QHostAddress::LocalHost, 0));
    layer.bind(tcp);
    const QUrl url("http://127.0.0.1:" + QString::number(tcp->serverPort()));
    struct Probe
    {
        QByteArray head;
        RequestHead guard;
        /// What the guard takes for the body: none past an upgrade.
        qint64 body = 0;
        QString path;
        QString nextPath;
        std::unique_ptr<RawHttpConnection> connection;
    };
    // Refused, a head is answered; let through, the next request is read while the connection
    // stays HTTP and open, or the connection is switched or closed once taken for a WebSocket or
    // answered with a close.
    const auto settled = [&](Probe& p) {
        if (p.guard.refusal)
            return !p.connection->answers().isEmpty();
        const auto answers = p.connection->answers();
        // An upgrade whose head ends in LF alone waits for the rest of its handshake.
        return layer.bodies.contains(p.nextPath) || !p.connection->isOpen() ||
               (p.guard.webSocket && layer.bodies.contains(p.path)) ||
               (!answers.isEmpty() && answers.last().status == 101);
    };
    HeadMaker maker(20240611);
    int refused = 0, read = 0, upgrades = 0, closing = 0;
    for (int batch = 0; batch < 10 && !HasFailure(); ++batch) {
        std::vector<Probe> probes(30);
        for (qsizetype i = 0; i < qsizetype(probes.size()); ++i) {
            Probe& p = probes[i];
            const QByteArray n = QByteArray::number(batch * probes.size() + i);
            p.head = maker.head("/h" + n);
            p.guard = RequestHead::read(p.head, maxBody);
            p.body = p.guard.webSocket ? 0 : p.guard.bodyLength;
            p.path = "/h" + n;
            p.nextPath = "/n" + n;
            p.connection = std::make_unique<RawHttpConnection>(url);
            // A WebSocket client sends nothing behind its handshake until it is answered; what
            // it sends before is refused with it.
            p.connection->write(p.guard.refusal || p.guard.webSocket
                                    ? p.head
                                    : p.head + QByteArray(p.body, 'b') + "GET /n" + n +
                                          " HTTP/1.1\r\nHost: ovra\r\n\r\n");
        }
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return std::all_of(probes.begin(), probes.end(), settled); }, 10000));
        for (Probe& p : probes) {
            SCOPED_TRACE(shown(p.head).constData());
            if (p.guard.refusal) {
                ++refused;
                const auto answers = p.connection->answers();
                EXPECT_EQ(answers.value(0).status, p.guard.refusal->status.left(3).toInt());
                continue;
            }
            ++read;
            upgrades += p.guard.webSocket;
            closing += !p.guard.keepAlive && !p.guard.webSocket;
            EXPECT_EQ(layer.bodies.contains(p.path) ? layer.bodies.value(p.path).size() : -1,
                      p.body);
            EXPECT_EQ(layer.bodies.contains(p.nextPath), p.guard.keepAlive && !p.guard.webSocket);
        }
    }
    // The heads cover both sides of every rule.
    EXPECT_GE(read, 100);
    EXPECT_GE(upgrades, 20);
    EXPECT_GE(closing, 10);
    EXPECT_GE(refused, 100);
    std::printf("%d heads read, %d of them upgrades and %d closing; %d refused\n", read, upgrades,
                closing, refused);
}

TEST(ServerConnections, OneClientAddressHoldsAtMostItsShareOfConnections)
{
    ServerFixture server(
        {.configure = [](ovra::server::ServerOptions& o) { o.maxConnectionsPerAddress = 3; }});
    const QByteArray get = RawHttpConnection::request(
        "GET", "/rest/v1/connected_accounts?select=id", {{"apikey", server.anonKey().toUtf8()}});
    const auto statusFrom = [&](const QHostAddress& address) {
        RawHttpConnection connection(server.baseUrl(), address);
        connection.write(get);
        return connection.waitForAnswers(1) ? connection.answers().first().status : 0;
    };
    std::vector<std::unique_ptr<RawHttpConnection>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawHttpConnection>(server.baseUrl()));
        ASSERT_TRUE(held.back()->waitForConnected());
    }
    // The next one is turned away before it says anything.
    RawHttpConnection fourth(server.baseUrl());
    ASSERT_TRUE(fourth.waitForAnswers(1));
    EXPECT_EQ(fourth.answers().first().status, 429);
    EXPECT_TRUE(fourth.waitForClose());
    EXPECT_EQ(statusFrom(QHostAddress("127.0.0.2")), 200);
    // A connection that closes makes room.
    held.front()->socket().disconnectFromHost();
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusFrom(QHostAddress::LocalHost) == 200; }, 5000));
}

TEST(ServerConnections, BehindTheTrustedProxyConnectionsCountAgainstTheForwardedAddress)
{
    ServerFixture server({.configure = [](ovra::server::ServerOptions& o) {
        o.trustedProxy = QHostAddress::LocalHost;
        o.maxConnectionsPerAddress = 2;
    }});
    const auto getFor = [&](const QByteArray& client) {
        return RawHttpConnection::request(
            "GET", "/rest/v1/connected_accounts?select=id",
            {{"apikey", server.anonKey().toUtf8()}, {"X-Forwarded-For", client}});
    };
    // The proxy holds more connections than one address may: it carries many clients.
    std::vector<std::unique_ptr<RawHttpConnection>> proxied;
    for (const QByteArray client : {"203.0.113.7", "203.0.113.7", "203.0.113.9"}) {
        proxied.push_back(std::make_unique<RawHttpConnection>(server.baseUrl()));
        proxied.back()->write(getFor(client));
        ASSERT_TRUE(proxied.back()->waitForAnswers(1));
        EXPECT_EQ(proxied.back()->answers().first().status, 200) << client.constData();
    }
    // A third connection's request for a client that holds two already is turned away.
    proxied.back()->write(getFor("203.0.113.7"));
    ASSERT_TRUE(proxied.back()->waitForAnswers(2));
    EXPECT_EQ(proxied.back()->answers().last().status, 429);
    EXPECT_TRUE(proxied.back()->waitForClose());
    // Once a connection carries another client, the first has room again.
    proxied.front()->write(getFor("203.0.113.8"));
    ASSERT_TRUE(proxied.front()->waitForAnswers(2));
    RawHttpConnection another(server.baseUrl());
    another.write(getFor("203.0.113.7"));
    ASSERT_TRUE(another.waitForAnswers(1));
    EXPECT_EQ(another.answers().first().status, 200);
}
