// Realtime row changes of ovra-server over a real WebSocket, in the Phoenix channel protocol.
#include "AddressBacklog.h"
#include "AddressRates.h"
#include "ApiResponse.h"
#include "AuthService.h"
#include "ConnectionGuard.h"
#include "MailOutbox.h"
#include "RawHttpConnection.h"
#include "RealtimeFlood.h"
#include "RealtimeHub.h"
#include "ServerFixture.h"
#include "Sqlite.h"
#include "StoreFault.h"
#include "ThreadCpuTimer.h"
#include "TokenChecks.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <vector>

using ovra::test::RawHttpConnection;
using ovra::test::RealtimeFlood;
using ovra::test::ServerFixture;
using ovra::test::ThreadCpuTimer;

namespace {
/// A server on `clock` whose realtime rate is `burst` at once, then `perSecond` a second.
ServerFixture::Options rated(ovra::ManualClock& clock, int burst, int perSecond)
{
    return {.clock = &clock, .configure = [=](ovra::server::ServerOptions& o) {
                o.realtimeMessageBurst = burst;
                o.realtimeMessagesPerSecond = perSecond;
            }};
}

struct SignedInUser
{
    QString id;
    QString token;
};

/// One client connection that keeps every message it receives.
class Subscriber
{
public:
    Subscriber(ServerFixture& server, const QString& apiKey, const QString& vsn = "1.0.0")
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            messages.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        QUrl url = server.baseUrl();
        url.setScheme("ws");
        url.setPath("/realtime/v1/websocket");
        url.setQuery("apikey=" + apiKey + "&vsn=" + vsn);
        socket.open(url);
    }

    bool connected()
    {
        return QTest::qWaitFor(
            [this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }

    void send(const QJsonObject& message)
    {
        socket.sendTextMessage(
            QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    }

    void leave(const QString& topic)
    {
        send({{"topic", topic},
              {"event", "phx_leave"},
              {"payload", QJsonObject{}},
              {"ref", "leave"}});
    }

    void renewToken(const QString& topic, const QString& token)
    {
        send({{"topic", topic},
              {"event", "access_token"},
              {"payload", QJsonObject{{"access_token", token}}},
              {"ref", "token"}});
    }

    /// True once the server answered a heartbeat sent now: it has handled what was sent before,
    /// and pushed every change due before it.
    bool settled()
    {
        const qsizetype from = messages.size();
        send({{"topic", "phoenix"},
              {"event", "heartbeat"},
              {"payload", QJsonObject{}},
              {"ref", "settled"}});
        return await("phoenix", "phx_reply", from).has_value();
    }

    /// Waits for the first message with `event` on `topic` after index `from`.
    std::optional<QJsonObject> await(const QString& topic, const QString& event, qsizetype from = 0)
    {
        std::optional<QJsonObject> found;
        const bool seen = QTest::qWaitFor([&] {
            for (qsizetype i = from; i < messages.size() && !found; ++i)
                if (messages[i].value("topic").toString() == topic &&
                    messages[i].value("event").toString() == event)
                    found = messages[i];
            return found.has_value();
        });
        return seen ? found : std::nullopt;
    }

    QJsonObject join(const QString& topic, const QString& token, const QString& filter,
                     const QString& ref = "1")
    {
        return joinWith(topic, token, bindings(1, filter), ref);
    }

    /// Joins `topic` with the postgres_changes `specs`; returns the reply.
    QJsonObject joinWith(const QString& topic, const QString& token, const QJsonArray& specs,
                         const QString& ref = "1")
    {
        const qsizetype from = messages.size();
        send({{"topic", topic},
              {"event", "phx_join"},
              {"ref", ref},
              {"join_ref", ref},
              {"payload", QJsonObject{{"config", QJsonObject{{"postgres_changes", specs}}},
                                      {"access_token", token}}}});
        return await(topic, "phx_reply", from).value_or(QJsonObject{});
    }

    /// `count` bindings to every change of connected_accounts passing `filter`.
    static QJsonArray bindings(int count, const QString& filter = {})
    {
        QJsonArray out;
        for (int i = 0; i < count; ++i)
            out.append(QJsonObject{{"event", "*"},
                                   {"schema", "public"},
                                   {"table", "connected_accounts"},
                                   {"filter", filter}});
        return out;
    }

    QList<QJsonObject> changes() const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& m : messages)
            if (m.value("event").toString() == "postgres_changes")
                out.append(m.value("payload").toObject().value("data").toObject());
        return out;
    }

    QWebSocket socket;
    QList<QJsonObject> messages;
};

/// A WebSocket client written byte for byte, for what QWebSocket hides: a frame's head sent
/// without its payload, a client that stops reading.
class RawWebSocket
{
public:
    /// Opens a socket from `from`, its handshake carrying the header lines `headers` besides,
    /// and `behind` in the same write right after it.
    RawWebSocket(ServerFixture& server, const QString& apiKey,
                 const QHostAddress& from = QHostAddress::LocalHost, const QByteArray& headers = {},
                 const QByteArray& behind = {})
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            if (!m_paused)
                received += socket.readAll();
        });
        socket.bind(from);
        socket.connectToHost(QHostAddress::LocalHost, quint16(server.baseUrl().port()));
        socket.write("GET /realtime/v1/websocket?vsn=1.0.0&apikey=" + apiKey.toLatin1() +
                     " HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: "
                     "Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\n" +
                     headers + "\r\n" + behind);
    }

    /// True once the server answered the upgrade with 101; `head` then holds its answer's head
    /// and `received` what follows.
    bool upgraded()
    {
        if (!QTest::qWaitFor([this] { return received.contains("\r\n\r\n"); }))
            return false;
        const qsizetype end = received.indexOf("\r\n\r\n") + 4;
        head = received.first(end);
        received.remove(0, end);
        return head.startsWith("HTTP/1.1 101");
    }

    /// The head of a client's frame of `length` bytes whose first byte (final bit and opcode)
    /// is `first`, a whole text message's by default; its mask is all zero unless given, so the
    /// payload goes as it is.
    static QByteArray frameHead(quint64 length, char first = '\x81',
                                const QByteArray& mask = QByteArray(4, '\0'))
    {
        QByteArray head(1, first);
        int lengthBytes = 0;
        if (length < 126) {
            head.append(char(0x80 | length));
        } else {
            lengthBytes = length <= 0xFFFF ? 2 : 8;
            head.append(char(0x80 | (lengthBytes == 2 ? 126 : 127)));
        }
        for (int i = lengthBytes - 1; i >= 0; --i)
            head.append(char((length >> (8 * i)) & 0xFF));
        return head + mask;
    }

    /// A client's frame whose first byte is `first`, carrying `payload` masked with `mask`
    /// (RFC 6455, 5.3).
    static QByteArray frame(char first, QByteArray payload = {},
                            const QByteArray& mask = QByteArray(4, '\0'))
    {
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = char(payload[i] ^ mask[i % 4]);
        return frameHead(quint64(payload.size()), first, mask) + payload;
    }

    void send(const QJsonObject& message)
    {
        const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
        socket.write(frameHead(quint64(text.size())) + text);
    }

    /// The code of the first close frame the server sent; 0 before one came.
    int closeCode() const
    {
        for (const auto& [opcode, payload] : frames())
            if (opcode == 0x8 && payload.size() >= 2)
                return (quint8(payload[0]) << 8) | quint8(payload[1]);
        return 0;
    }

    /// How many frames of `opcode` the server sent so far.
    qsizetype count(int opcode) const
    {
        return std::ranges::count(frames(), opcode, &std::pair<int, QByteArray>::first);
    }

    /// The server's text messages so far, as JSON objects.
    QList<QJsonObject> texts() const
    {
        QList<QJsonObject> out;
        for (const auto& [opcode, payload] : frames())
            if (opcode == 0x1)
                out.append(QJsonDocument::fromJson(payload).object());
        return out;
    }

    /// Stops taking what arrives, so the server's sends pile up behind the connection.
    void pause()
    {
        m_paused = true;
        socket.setReadBufferSize(1);
    }
    void resume()
    {
        m_paused = false;
        socket.setReadBufferSize(0);
        received += socket.readAll();
    }

    QTcpSocket socket;
    QByteArray head;
    QByteArray received;

private:
    /// The whole frames in `received`: opcode and payload (RFC 6455, 5.2).
    QList<std::pair<int, QByteArray>> frames() const
    {
        QList<std::pair<int, QByteArray>> out;
        for (qsizetype at = 0; at + 2 <= received.size();) {
            qsizetype length = received[at + 1] & 0x7F, headSize = 2;
            if (length >= 126) {
                const int bytes = length == 126 ? 2 : 8;
                if (at + 2 + bytes > received.size())
                    break;
                length = 0;
                for (int i = 0; i < bytes; ++i)
                    length = (length << 8) | quint8(received[at + 2 + i]);
                headSize += bytes;
            }
            if (at + headSize + length > received.size())
                break;
            out.append({received[at] & 0x0F, received.mid(at + headSize, length)});
            at += headSize + length;
        }
        return out;
    }

    bool m_paused = false;
};

/// What a socket may leave untaken on the servers of these tests: small, so a test moves
/// kilobytes; one that takes nothing is dropped a second after it falls behind, not ten.
constexpr ovra::server::BacklogLimits kBacklog{16 << 10, 512 << 10, std::chrono::seconds(1)};

/// The server's end of the connection beneath `client`'s WebSocket; null when there is none.
QTcpSocket* connectionOf(ServerFixture& server, const QTcpSocket& client)
{
    for (QTcpSocket* s : server.server().findChildren<QTcpSocket*>())
        if (s->peerPort() == client.localPort())
            return s;
    return nullptr;
}

/// A socket from 127.0.0.1 joined with `token` to every change of connected_accounts, which then
/// takes nothing it is sent: past what the small kernel buffers of both its ends hold, that waits
/// in the server. Null when it could not join.
std::unique_ptr<RawWebSocket> subscribedTakingNothing(ServerFixture& server, const QString& token)
{
    auto client = std::make_unique<RawWebSocket>(server, server.anonKey());
    if (!client->upgraded())
        return nullptr;
    client->socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
    QTcpSocket* end = connectionOf(server, client->socket);
    if (!end)
        return nullptr;
    end->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    client->send(
        {{"topic", "realtime:accounts"},
         {"event", "phx_join"},
         {"ref", "1"},
         {"payload",
          QJsonObject{{"config", QJsonObject{{"postgres_changes", Subscriber::bindings(1)}}},
                      {"access_token", token}}}});
    if (!QTest::qWaitFor([&] { return client->received.contains("phx_reply"); }))
        return nullptr;
    client->pause();
    return client;
}

// The bounds ovra-server keeps on realtime channels.
constexpr int kChannelsPerSocket = 16;
constexpr int kChannelsPerUser = 16;
constexpr int kBindingsPerJoin = 8;
constexpr int kBindingsPerSocket = 32;

std::string replyStatus(const QJsonObject& reply)
{
    return reply.value("payload").toObject().value("status").toString().toStdString();
}

/// `value` as JSON text, [] when it is undefined.
std::string jsonText(const QJsonValue& value)
{
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

/// Why a join was refused; empty for one taken.
QString refusalReason(const QJsonObject& reply)
{
    return reply.value("payload")
        .toObject()
        .value("response")
        .toObject()
        .value("reason")
        .toString();
}

/// Sends `client` a heartbeat of ref `ref`; returns its reply, empty when none came.
QJsonObject heartbeatReply(RawWebSocket& client, const QString& ref)
{
    client.send(
        {{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", QJsonObject{}}, {"ref", ref}});
    QJsonObject found;
    const bool replied = QTest::qWaitFor([&] {
        for (const QJsonObject& m : client.texts())
            if (m.value("event").toString() == "phx_reply" && m.value("ref").toString() == ref)
                found = m;
        return !found.isEmpty();
    });
    return replied ? found : QJsonObject{};
}

/// Counts, while it lives, the reads of a session in `db`: one per check of a user's token.
class SessionReads
{
public:
    explicit SessionReads(sqlite3* db) : m_db(db)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &SessionReads::traced, this);
    }
    ~SessionReads() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    SessionReads(const SessionReads&) = delete;
    SessionReads& operator=(const SessionReads&) = delete;

    int count = 0;

private:
    static int traced(unsigned, void* self, void* statement, void*)
    {
        if (QByteArray(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)))
                .contains("FROM auth_refresh_tokens"))
            ++static_cast<SessionReads*>(self)->count;
        return 0;
    }

    sqlite3* m_db;
};

/// `count` requests, each on a connection of its own from `from`, one a little after the last
/// was answered: how long each answer took from its connect, in ms of this thread's CPU time
/// (sorted; -1 for one that was no 200). The server runs on this thread, so that is the work it
/// did before the answer, however little of a loaded machine it was given. The event loop runs
/// throughout, as the server's does: QTest::qWaitFor pauses between its looks.
std::vector<double> answerTimes(const QUrl& base, const QHostAddress& from,
                                const QByteArray& request, int count)
{
    std::vector<double> times;
    QEventLoop loop;
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    std::unique_ptr<RawHttpConnection> connection;
    std::optional<ThreadCpuTimer> timer;
    std::function<void()> next = [&] {
        timer.emplace();
        connection = std::make_unique<RawHttpConnection>(base, from);
        QTcpSocket& socket = connection->socket();
        QObject::connect(&socket, &QTcpSocket::connected, &loop,
                         [&socket, &request] { socket.write(request); });
        QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
            const QList<RawHttpConnection::Answer> answers = connection->answers();
            if (answers.isEmpty())
                return;
            times.push_back(answers.first().status == 200 ? double(timer->elapsedNs()) / 1e6 : -1);
            // Not from within the signal of the connection it ends; a little later, so the
            // requests are spread over what else the server is doing.
            QTimer::singleShot(25, &loop, [&] {
                if (int(times.size()) < count)
                    next();
                else
                    loop.quit();
            });
        });
    };
    next();
    loop.exec();
    std::ranges::sort(times);
    return times;
}

class ServerRealtime : public ::testing::Test
{
protected:
    SignedInUser signUp(const QString& email)
    {
        const QJsonObject s = server.signUp(email, "secret-pass");
        return {s.value("user").toObject().value("id").toString(),
                s.value("access_token").toString()};
    }

    QJsonObject insertAccount(const SignedInUser& user, const QString& provider,
                              const QString& providerId, const QJsonObject& metadata = {})
    {
        QJsonObject row{
            {"user_id", user.id}, {"provider", provider}, {"provider_account_id", providerId}};
        if (!metadata.isEmpty())
            row.insert("metadata", metadata);
        const auto reply = server.request("POST", "/rest/v1/connected_accounts", QJsonDocument(row),
                                          user.token, {{"Prefer", "return=representation"}});
        return reply.json().array().first().toObject();
    }

    /// The server's end of `client`'s socket, while open.
    bool held(const QTcpSocket& client)
    {
        const auto sockets = server.server().realtime().findChildren<QWebSocket*>();
        return std::ranges::any_of(sockets, [&](const QWebSocket* s) {
            return s->peerPort() == client.localPort() &&
                   s->state() == QAbstractSocket::ConnectedState;
        });
    }

    /// A join of a user whose channels are all taken on `holder`: the hub checks its token,
    /// then refuses it.
    QByteArray refusedJoinOfAUserWithNoRoom(Subscriber& holder)
    {
        const SignedInUser mallory = signUp("mallory@example.com");
        EXPECT_TRUE(holder.connected());
        for (int i = 0; i < kChannelsPerUser; ++i)
            EXPECT_EQ(replyStatus(holder.join("realtime:c" + QString::number(i), mallory.token, "",
                                              QString::number(i))),
                      "ok");
        const QJsonObject payload{
            {"config", QJsonObject{{"postgres_changes", Subscriber::bindings(1)}}},
            {"access_token", mallory.token}};
        return QJsonDocument(QJsonObject{{"topic", "realtime:flood"},
                                         {"event", "phx_join"},
                                         {"ref", "f"},
                                         {"payload", payload}})
            .toJson(QJsonDocument::Compact);
    }

    /// The median time of `user`'s request, from another address, while `flood` runs (once it
    /// sent `warmBursts`) over the same calm, measured in turn; none when a request went
    /// unanswered.
    std::optional<double> floodedOverCalm(const SignedInUser& user, RealtimeFlood& flood,
                                          int warmBursts)
    {
        insertAccount(user, "slack", "T1");
        constexpr int kRequests = 9;
        const QByteArray request =
            RawHttpConnection::request("GET", "/rest/v1/connected_accounts?select=id",
                                       {{"apikey", server.anonKey().toLatin1()},
                                        {"Authorization", "Bearer " + user.token.toLatin1()}});
        const auto times = [&] {
            return answerTimes(server.baseUrl(), QHostAddress("127.0.0.2"), request, kRequests);
        };
        const std::vector<double> calm = times();
        flood.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return flood.bursts() >= warmBursts; }, 60000));
        const std::vector<double> flooded = times();
        const qint64 answered = flood.answers();
        const int bursts = flood.bursts();
        const int opened = flood.opened();
        flood.stop();
        if (calm.size() != kRequests || flooded.size() != kRequests || calm.front() <= 0 ||
            flooded.front() <= 0) {
            ADD_FAILURE() << "a request went unanswered";
            return std::nullopt;
        }
        const double ratio = flooded[kRequests / 2] / calm[kRequests / 2];
        std::printf("median answer %.2f ms calm, %.2f ms flooded (%.1fx; max %.2f / %.2f ms); "
                    "flood: %lld answers to %d bursts on %d sockets\n",
                    calm[kRequests / 2], flooded[kRequests / 2], ratio, calm.back(), flooded.back(),
                    static_cast<long long>(answered), bursts, opened);
        return ratio;
    }

    explicit ServerRealtime(const ovra::server::BacklogLimits& backlog = kBacklog)
        : server{ServerFixture::Options{
              .accessTokenLifetimeSeconds = 600, .clock = &clock, .configure = [backlog](auto& o) {
                  o.peerBacklog = backlog;
              }}}
    {}

    ovra::ManualClock clock;
    ServerFixture server;
};

/// A server that lets a socket leave as much untaken as a production server does: what it is
/// sent while it floods holds back none of its reading.
class ServerRealtimeDefaultBacklog : public ServerRealtime
{
protected:
    ServerRealtimeDefaultBacklog() : ServerRealtime(ovra::server::BacklogLimits{}) {}
};
} // namespace

TEST_F(ServerRealtime, InsertReachesItsOwnerAndDeleteCarriesTheOldRowsKey)
{
    const SignedInUser ada = signUp("ada@example.com");
    const SignedInUser bob = signUp("bob@example.com");
    Subscriber adas(server, server.anonKey());
    Subscriber bobs(server, server.anonKey());
    ASSERT_TRUE(adas.connected());
    ASSERT_TRUE(bobs.connected());

    const QJsonObject reply = adas.join("realtime:connected_accounts_changes", ada.token,
                                        "user_id=eq." + ada.id.toUpper());
    EXPECT_EQ(reply.value("payload").toObject().value("status").toString(), "ok");
    const QJsonArray bindings = reply.value("payload")
                                    .toObject()
                                    .value("response")
                                    .toObject()
                                    .value("postgres_changes")
                                    .toArray();
    ASSERT_EQ(bindings.size(), 1);
    EXPECT_TRUE(bindings.first().toObject().value("id").isDouble());
    EXPECT_TRUE(adas.await("realtime:connected_accounts_changes", "system").has_value());
    // Bob listens to his own rows and, on a second channel, tries a filter naming Ada.
    bobs.join("realtime:own", bob.token, "user_id=eq." + bob.id);
    bobs.join("realtime:snoop", bob.token, "user_id=eq." + ada.id, "2");

    const QJsonObject row = insertAccount(ada, "slack", "T123");
    ASSERT_TRUE(adas.await("realtime:connected_accounts_changes", "postgres_changes"));
    server.request("DELETE", "/rest/v1/connected_accounts?id=eq." + row.value("id").toString(), {},
                   ada.token);
    ASSERT_TRUE(QTest::qWaitFor([&] { return adas.changes().size() == 2; }));

    const QJsonObject inserted = adas.changes()[0];
    EXPECT_EQ(inserted.value("type").toString(), "INSERT");
    EXPECT_EQ(inserted.value("table").toString(), "connected_accounts");
    EXPECT_EQ(inserted.value("schema").toString(), "public");
    EXPECT_EQ(inserted.value("record").toObject().value("provider_account_id").toString(), "T123");
    const QJsonObject deleted = adas.changes()[1];
    EXPECT_EQ(deleted.value("type").toString(), "DELETE");
    EXPECT_EQ(deleted.value("old_record").toObject().value("provider").toString(), "slack");
    EXPECT_EQ(deleted.value("old_record").toObject().value("provider_account_id").toString(),
              "T123");

    // Bob's own insert arrives once, on his own channel; none of Ada's rows ever reached him.
    insertAccount(bob, "google", "G9");
    ASSERT_TRUE(bobs.await("realtime:own", "postgres_changes"));
    ASSERT_EQ(bobs.changes().size(), 1);
    EXPECT_EQ(
        bobs.changes().first().value("record").toObject().value("provider_account_id").toString(),
        "G9");
}

TEST_F(ServerRealtime, UpdateCarriesBothRowsAndAnExpiredTokenEndsTheChannel)
{
    const SignedInUser ada = signUp("ada@example.com");
    Subscriber adas(server, server.anonKey());
    ASSERT_TRUE(adas.connected());
    adas.join("realtime:accounts", ada.token, "user_id=eq." + ada.id);
    const QJsonObject row = insertAccount(ada, "google", "G1");
    server.request("PATCH", "/rest/v1/connected_accounts?id=eq." + row.value("id").toString(),
                   QJsonDocument(QJsonObject{{"status", "needs_reauth"}}), ada.token);
    ASSERT_TRUE(QTest::qWaitFor([&] { return adas.changes().size() == 2; }));
    const QJsonObject updated = adas.changes()[1];
    EXPECT_EQ(updated.value("type").toString(), "UPDATE");
    EXPECT_EQ(updated.value("record").toObject().value("status").toString(), "needs_reauth");
    EXPECT_EQ(updated.value("old_record").toObject().value("status").toString(), "ok");

    clock.advance(601);
    const QString fresh =
        server.signIn("ada@example.com", "secret-pass").value("access_token").toString();
    server.request("DELETE", "/rest/v1/connected_accounts?id=eq." + row.value("id").toString(), {},
                   fresh);
    EXPECT_TRUE(adas.await("realtime:accounts", "phx_close").has_value());
    EXPECT_EQ(adas.changes().size(), 2);
}

TEST_F(ServerRealtime, HeartbeatLeaveAndRefusals)
{
    const SignedInUser ada = signUp("ada@example.com");
    Subscriber client(server, server.anonKey());
    ASSERT_TRUE(client.connected());
    client.send(
        {{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", QJsonObject{}}, {"ref", "7"}});
    const auto beat = client.await("phoenix", "phx_reply");
    ASSERT_TRUE(beat);
    EXPECT_EQ(beat->value("ref").toString(), "7");
    EXPECT_EQ(beat->value("payload").toObject().value("status").toString(), "ok");

    const QJsonObject forged = client.join("realtime:a", "not-a-token", "user_id=eq." + ada.id);
    EXPECT_EQ(forged.value("payload").toObject().value("status").toString(), "error");
    const qsizetype before = client.messages.size();
    const QJsonObject unfiltered = client.join("realtime:b", ada.token, "");
    EXPECT_EQ(unfiltered.value("payload").toObject().value("status").toString(), "ok");
    client.leave("realtime:b");
    EXPECT_TRUE(client.await("realtime:b", "phx_close", before).has_value());

    // A wrong key, or a protocol version the server does not speak, is refused at once.
    for (const auto& [key, vsn] : {std::pair{QString("wrong-key"), QString("1.0.0")},
                                   std::pair{server.anonKey(), QString("3.0.0")}}) {
        Subscriber stranger(server, key, vsn);
        QSignalSpy closed(&stranger.socket, &QWebSocket::disconnected);
        EXPECT_TRUE(closed.wait(5000)) << qPrintable(vsn);
        EXPECT_EQ(stranger.socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    }
}

// The socket's channels are Ada's and the anon key's, half each, and the one past them Bob's:
// no user nears their own bound, so only the socket's refuses it.
TEST_F(ServerRealtime, JoinsPastTheCapAreRefusedWhileTheChannelsBeforeThemStillReceiveChanges)
{
    const SignedInUser ada = signUp("ada@example.com");
    const SignedInUser bob = signUp("bob@example.com");
    Subscriber client(server, server.anonKey());
    ASSERT_TRUE(client.connected());
    for (int i = 0; i < kChannelsPerSocket; ++i)
        ASSERT_EQ(
            replyStatus(client.join("realtime:c" + QString::number(i),
                                    i % 2 ? server.anonKey() : ada.token, "", QString::number(i))),
            "ok");
    const QJsonObject refused = client.join("realtime:over", bob.token, "", "over");
    EXPECT_EQ(replyStatus(refused), "error");
    EXPECT_TRUE(refusalReason(refused).contains("socket")) << qPrintable(refusalReason(refused));
    // A channel joined again is no new one.
    EXPECT_EQ(replyStatus(client.join("realtime:c0", ada.token, "", "again")), "ok");

    insertAccount(ada, "slack", "T1");
    ASSERT_TRUE(client.settled());
    EXPECT_EQ(client.changes().size(), kChannelsPerSocket / 2);
    EXPECT_EQ(client.socket.state(), QAbstractSocket::ConnectedState);
}

// A change is pushed to each channel of its owner, each push a copy of the row: what one
// user's channels hold over all their sockets is bounded, not only what one socket holds.
TEST_F(ServerRealtime, AUsersChannelsOverAllTheirSocketsAreBounded)
{
    const SignedInUser ada = signUp("ada@example.com");
    const SignedInUser bob = signUp("bob@example.com");
    Subscriber first(server, server.anonKey());
    Subscriber second(server, server.anonKey());
    ASSERT_TRUE(first.connected());
    ASSERT_TRUE(second.connected());
    for (int i = 0; i < kChannelsPerUser; ++i)
        ASSERT_EQ(replyStatus(first.join("realtime:c" + QString::number(i), ada.token, "",
                                         QString::number(i))),
                  "ok");
    const QJsonObject refused = second.join("realtime:more", ada.token, "", "more");
    EXPECT_EQ(replyStatus(refused), "error");
    EXPECT_TRUE(refusalReason(refused).contains("user"));
    // Other users' channels, and the anon key's, take none of her room.
    EXPECT_EQ(replyStatus(second.join("realtime:bob", bob.token, "", "bob")), "ok");
    EXPECT_EQ(replyStatus(second.join("realtime:anon", server.anonKey(), "", "anon")), "ok");
    // Nor does a channel pass to her with her token: it stays Bob's.
    second.renewToken("realtime:bob", ada.token);
    // A channel left makes room for one on any socket.
    first.leave("realtime:c0");
    ASSERT_TRUE(first.await("realtime:c0", "phx_close"));
    EXPECT_EQ(replyStatus(second.join("realtime:more", ada.token, "", "again")), "ok");

    insertAccount(ada, "slack", "A1");
    ASSERT_TRUE(first.settled());
    ASSERT_TRUE(second.settled());
    EXPECT_EQ(first.changes().size() + second.changes().size(), kChannelsPerUser);
}

// However a channel of a user's ends, its room among their 16 comes back: no way of ending one
// leaves the user short of channels for as long as the server runs.
TEST_F(ServerRealtime, EveryWayAUsersChannelEndsGivesItsRoomBack)
{
    SignedInUser ada = signUp("ada@example.com");
    Subscriber others(server, server.anonKey());
    ASSERT_TRUE(others.connected());
    for (int i = 0; i < kChannelsPerUser - 1; ++i)
        ASSERT_EQ(replyStatus(others.join("realtime:c" + QString::number(i), ada.token, "",
                                          QString::number(i))),
                  "ok");
    // A join on a socket of its own once there is room, tried until it is taken; then left.
    const auto joinsOnceThereIsRoom = [&] {
        Subscriber probe(server, server.anonKey());
        int attempt = 0;
        if (!probe.connected() || !QTest::qWaitFor([&] {
                return replyStatus(probe.join("realtime:probe", ada.token, "",
                                              QString::number(++attempt))) == "ok";
            }))
            return false;
        probe.leave("realtime:probe");
        return probe.await("realtime:probe", "phx_close").has_value();
    };
    const struct
    {
        const char* name;
        bool anonFirst;
        std::function<void(Subscriber&)> end;
    } cases[] = {
        {"left", false, [](Subscriber& s) { s.leave("realtime:last"); }},
        {"socket closed", false, [](Subscriber& s) { s.socket.close(); }},
        {"socket aborted", false, [](Subscriber& s) { s.socket.abort(); }},
        {"joined again, then left", false,
         [&](Subscriber& s) {
             ASSERT_EQ(replyStatus(s.join("realtime:last", ada.token, "", "again")), "ok");
             s.socket.close();
         }},
        {"passed from the anon key, then closed", true, [&](Subscriber& s) { s.socket.close(); }},
        {"closed on a store failure", false,
         [&](Subscriber& s) {
             server.server().database().exec(
                 "ALTER TABLE auth_refresh_tokens RENAME TO moved_away");
             QSignalSpy closed(&s.socket, &QWebSocket::disconnected);
             s.renewToken("realtime:last", ada.token);
             ASSERT_TRUE(closed.wait(5000));
             server.server().database().exec(
                 "ALTER TABLE moved_away RENAME TO auth_refresh_tokens");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Subscriber last(server, server.anonKey());
        ASSERT_TRUE(last.connected());
        if (c.anonFirst) {
            ASSERT_EQ(replyStatus(last.join("realtime:last", server.anonKey(), "")), "ok");
            last.renewToken("realtime:last", ada.token);
            ASSERT_TRUE(last.settled());
        } else {
            ASSERT_EQ(replyStatus(last.join("realtime:last", ada.token, "")), "ok");
        }
        // The user's room is full: a channel passed from the anon key took the last of it.
        Subscriber refused(server, server.anonKey());
        ASSERT_TRUE(refused.connected());
        EXPECT_EQ(replyStatus(refused.join("realtime:more", ada.token, "")), "error");
        // With no room, an anon channel does not pass to her.
        ASSERT_EQ(replyStatus(refused.join("realtime:anon", server.anonKey(), "", "2")), "ok");
        refused.renewToken("realtime:anon", ada.token);
        ASSERT_TRUE(refused.settled());
        c.end(last);
        EXPECT_TRUE(joinsOnceThereIsRoom());
    }
}

// A channel keeps its topic, join reference and filters for as long as it lives: text the
// client picks, held over every channel of every socket, so it is kept short.
TEST_F(ServerRealtime, AJoinWhoseTextsPassTheirBoundIsRefused)
{
    constexpr int kKeptCharacters = 1024;
    const SignedInUser ada = signUp("ada@example.com");
    Subscriber client(server, server.anonKey());
    ASSERT_TRUE(client.connected());
    // Topic and join reference each within what a reply echoes back.
    const QString topic = "realtime:" + QString(240, 't');
    const QString ref(250, 'r');
    const QString filter = "provider_account_id=eq.";
    const struct
    {
        const char* name;
        QString topic;
        QString filter;
        QString ref;
        const char* status;
    } cases[] = {
        {"long filter", "realtime:f", filter + QString(kKeptCharacters + 1, 'a'), "2", "error"},
        {"topic, join reference and filter together", topic, filter + QString(600, 'a'), ref,
         "error"},
        {"all within the bound", topic, filter + QString(700, 'a'), "4", "ok"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replyStatus(client.join(c.topic, ada.token, c.filter, c.ref)), c.status)
            << c.name;
    EXPECT_EQ(client.socket.state(), QAbstractSocket::ConnectedState);
}

// A message's topic, ref and join_ref come back in its reply. One longer than the bound, or
// neither text nor a number, is answered with an error that leaves it out, whatever the message
// asked; the socket stays open. What the reply to a join echoes of its bindings is what was
// taken of them.
TEST_F(ServerRealtime, AFieldEchoedBackPastItsBoundIsLeftOutOfAnErrorReply)
{
    constexpr int kEchoedCharacters = 256;
    const SignedInUser ada = signUp("ada@example.com");
    Subscriber client(server, server.anonKey());
    ASSERT_TRUE(client.connected());
    const QString at(kEchoedCharacters, 'a');
    const QString over(kEchoedCharacters + 1, 'o');
    const auto message = [](const QString& topic, const QString& event, const QJsonValue& ref,
                            const QJsonValue& joinRef = {}) {
        QJsonObject m{{"topic", topic}, {"event", event}, {"payload", QJsonObject{}}, {"ref", ref}};
        if (!joinRef.isUndefined())
            m.insert("join_ref", joinRef);
        return m;
    };
    const struct
    {
        const char* name;
        QJsonObject message;
        const char* status;
        QStringList leftOut;
    } cases[] = {
        {"heartbeat, long ref", message("phoenix", "heartbeat", over), "error", {"ref"}},
        {"heartbeat, ref as an object",
         message("phoenix", "heartbeat", QJsonObject{{"a", over}}),
         "error",
         {"ref"}},
        {"join, long join ref",
         message("realtime:a", "phx_join", "1", over),
         "error",
         {"join_ref"}},
        {"join, long topic", message("realtime:" + over, "phx_join", "2", "2"), "error", {"topic"}},
        {"leave, long topic and ref",
         message("realtime:" + over, "phx_leave", over),
         "error",
         {"topic", "ref"}},
        {"heartbeat, ref at the bound", message("phoenix", "heartbeat", at), "ok", {}},
        {"join, each field at the bound",
         message("realtime:" + at.left(kEchoedCharacters - 9), "phx_join", at, at),
         "ok",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype from = client.messages.size();
        client.send(c.message);
        QJsonObject reply;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (qsizetype i = from; i < client.messages.size() && reply.isEmpty(); ++i)
                if (client.messages[i]["event"] == "phx_reply")
                    reply = client.messages[i];
            return !reply.isEmpty();
        }));
        EXPECT_EQ(replyStatus(reply), c.status);
        for (const QString field : {"topic", "ref", "join_ref"})
            EXPECT_EQ(jsonText(reply[field]),
                      jsonText(c.leftOut.contains(field) ? QJsonValue::Null : c.message[field]))
                << field.toStdString();
    }
    EXPECT_EQ(client.socket.state(), QAbstractSocket::ConnectedState);

    QJsonObject binding = Subscriber::bindings(1).first().toObject();
    binding.insert("note", over);
    const QJsonArray taken = client.joinWith("realtime:b", ada.token, QJsonArray{binding}, "b")
                                 .value("payload")["response"]["postgres_changes"]
                                 .toArray();
    ASSERT_EQ(taken.size(), 1);
    binding.remove("note");
    binding.insert("id", taken.first()["id"]);
    EXPECT_EQ(taken.first().toObject(), binding);
}

TEST_F(ServerRealtime, AWriteChecksItsOwnersTokenOnceHoweverManyChannelsCarryItAndNoOtherToken)
{
    const SignedInUser ada = signUp("ada@example.com");
    const SignedInUser bob = signUp("bob@example.com");
    Subscriber adas(server, server.anonKey());
    Subscriber bobs(server, server.anonKey());
    ASSERT_TRUE(adas.connected());
    ASSERT_TRUE(bobs.connected());
    const auto sessionReadsOfAnInsert = [&](const SignedInUser& writer, const QString& accountId) {
        SessionReads reads(server.server().database().handle());
        insertAccount(writer, "slack", accountId);
        return reads.count;
    };
    adas.join("realtime:c0", ada.token, "", "0");
    // The writer's own token, for the insert itself; Ada's channel is none of Bob's business.
    const int insertAlone = sessionReadsOfAnInsert(bob, "T0");
    EXPECT_EQ(insertAlone, 1);
    for (int i = 1; i < kChannelsPerSocket; ++i)
        adas.join("realtime:c" + QString::number(i), ada.token, "", QString::number(i));
    EXPECT_EQ(sessionReadsOfAnInsert(bob, "T1"), insertAlone);
    // Her own write checks her token once, on however many channels.
    EXPECT_EQ(sessionReadsOfAnInsert(ada, "A1"), insertAlone + 1);
    bobs.join("realtime:own", bob.token, "", "1");
    bobs.join("realtime:also", bob.token, "", "2");
    EXPECT_EQ(sessionReadsOfAnInsert(bob, "T2"), insertAlone + 1);
}

// A token is read from the store as seldom as is safe: once for joins that come in together; a
// refusal (here, a signed-out session) is never good again, so it is not read again; an
// acceptance does not outlive a sign-out.
TEST_F(ServerRealtime, ATokenIsReadFromTheStoreOnlyAsOftenAsASignOutCouldChangeIt)
{
    const SignedInUser ada = signUp("ada@example.com");
    Subscriber client(server, server.anonKey());
    ASSERT_TRUE(client.connected());
    const auto joinAll = [&](const QStringList& topics) {
        SessionReads reads(server.server().database().handle());
        const qsizetype from = client.messages.size();
        for (const QString& topic : topics)
            client.send({{"topic", topic},
                         {"event", "phx_join"},
                         {"ref", topic},
                         {"payload", QJsonObject{{"access_token", ada.token}}}});
        for (const QString& topic : topics)
            if (!client.await(topic, "phx_reply", from))
                ADD_FAILURE() << "no reply on " << qPrintable(topic);
        return reads.count;
    };
    const QStringList together{"realtime:a", "realtime:b", "realtime:c", "realtime:d",
                               "realtime:e", "realtime:f", "realtime:g", "realtime:h"};
    // Sent at once, they come in one read, or two should the bytes be split.
    EXPECT_LE(joinAll(together), 2);
    for (const QString& topic : together)
        EXPECT_EQ(replyStatus(client.await(topic, "phx_reply").value_or(QJsonObject{})), "ok")
            << qPrintable(topic);

    ASSERT_EQ(server.request("POST", "/auth/v1/logout", {}, ada.token).status, 204);
    EXPECT_EQ(joinAll({"realtime:after"}), 1);
    EXPECT_EQ(replyStatus(client.await("realtime:after", "phx_reply").value_or(QJsonObject{})),
              "error");
    EXPECT_EQ(joinAll({"realtime:again"}), 0);
    EXPECT_EQ(replyStatus(client.await("realtime:again", "phx_reply").value_or(QJsonObject{})),
              "error");
}

// A sign-out handled in the turn that accepted its token ends that acceptance at once: nothing
// below lets the event loop turn between the check, the sign-out and the check after it.
TEST(ServerRealtimeTokens, ASignOutEndsAnAcceptanceOfItsOwnTurn)
{
    QTemporaryDir dir;
    ovra::SqliteDatabase db(":memory:");
    ovra::server::AuthService::createTables(db);
    ovra::server::AuthService::upgradeTables(db);
    ovra::server::ServerOptions options;
    options.jwtSecret = "token-checks-test-secret-long-enough-for-hs256";
    options.passwordIterations = 1000;
    ovra::server::MailOutbox outbox(dir.filePath("outbox"));
    ovra::ManualClock clock;
    ovra::server::AuthService auth(db, clock, options, outbox);
    const auto call = [&](const QString& path, const QByteArray& body, const QString& bearer) {
        return auth.handle({"POST", path, {}, body, bearer, QHostAddress::LocalHost});
    };
    const ovra::server::ApiResponse signedUp = ovra::test::await(
        call("/signup", R"({"email":"ada@example.com","password":"secret-pass"})", {}));
    const QString token =
        QJsonDocument::fromJson(signedUp.body).object().value("access_token").toString();
    ASSERT_FALSE(token.isEmpty()) << signedUp.body.constData();

    ovra::server::TokenChecks checks(auth);
    ASSERT_TRUE(checks.callerOf(token));
    const auto signOut = call("/logout", {}, token);
    ASSERT_TRUE(signOut.isReady());
    EXPECT_FALSE(checks.callerOf(token));
}

TEST_F(ServerRealtime, BindingsPastTheirBoundsAreRefusedAndTheSocketStaysOpen)
{
    const SignedInUser ada = signUp("ada@example.com");
    Subscriber client(server, server.anonKey());
    ASSERT_TRUE(client.connected());
    const struct
    {
        const char* topic;
        int bindings;
        const char* status;
    } cases[] = {
        {"realtime:over", kBindingsPerJoin + 1, "error"},
        {"realtime:a", kBindingsPerJoin, "ok"},
        {"realtime:b", kBindingsPerJoin, "ok"},
        {"realtime:c", kBindingsPerJoin, "ok"},
        {"realtime:d", kBindingsPerSocket - 3 * kBindingsPerJoin - 1, "ok"},
        {"realtime:e", 2, "error"},
        {"realtime:e", 1, "ok"},
        {"realtime:f", 1, "error"},
        // A channel joined again gives back what it held before.
        {"realtime:a", kBindingsPerJoin, "ok"},
        {"realtime:f", 0, "ok"},
    };
    int ref = 0;
    for (const auto& c : cases) {
        const QJsonObject reply = client.joinWith(
            c.topic, ada.token, Subscriber::bindings(c.bindings), QString::number(++ref));
        EXPECT_EQ(replyStatus(reply), c.status) << c.topic << " with " << c.bindings;
        if (replyStatus(reply) == "error") {
            EXPECT_FALSE(refusalReason(reply).isEmpty());
        }
    }
    ASSERT_EQ(client.socket.state(), QAbstractSocket::ConnectedState);
    // A channel left makes room.
    client.leave("realtime:a");
    ASSERT_TRUE(client.await("realtime:a", "phx_close"));
    EXPECT_EQ(replyStatus(client.joinWith("realtime:g", ada.token,
                                          Subscriber::bindings(kBindingsPerJoin), "g")),
              "ok");
    insertAccount(ada, "slack", "T1");
    // Each channel holding bindings gets the change once: b, c, d, e and g.
    ASSERT_TRUE(client.settled());
    EXPECT_EQ(client.changes().size(), 5);
}

TEST_F(ServerRealtime, AWriteIsMatchedOnlyAgainstItsOwnersBindings)
{
    const SignedInUser ada = signUp("ada@example.com");
    const SignedInUser bob = signUp("bob@example.com");
    Subscriber adas(server, server.anonKey());
    ASSERT_TRUE(adas.connected());
    // Every channel one socket may join, each asking for as many bindings as a join may carry:
    // past the socket's bound the joins are refused and hold nothing.
    for (int i = 0; i < kChannelsPerSocket; ++i)
        adas.joinWith("realtime:c" + QString::number(i), ada.token,
                      Subscriber::bindings(kBindingsPerJoin), QString::number(i));
    const ovra::server::RealtimeHub& hub = server.server().realtime();
    const auto matchedFor = [&](const SignedInUser& writer, const QString& accountId) {
        const qint64 before = hub.matchedBindings();
        insertAccount(writer, "slack", accountId);
        return hub.matchedBindings() - before;
    };
    EXPECT_EQ(matchedFor(bob, "B1"), 0);
    EXPECT_EQ(matchedFor(ada, "A1"), kBindingsPerSocket);
}

TEST_F(ServerRealtime, AFrameAnnouncedPastTheMessageBoundIsRefusedAtItsHead)
{
    RawWebSocket client(server, server.anonKey());
    ASSERT_TRUE(client.upgraded());
    // Its payload never comes: waiting for it would hold the socket, and then the bytes.
    client.socket.write(RawWebSocket::frameHead(64 << 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.closeCode() != 0; }, 10000));
    EXPECT_EQ(client.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
}

TEST_F(ServerRealtime, ASocketThatReadsNothingIsDroppedOnceWhatWaitsForItPassesTheBound)
{
    const SignedInUser ada = signUp("ada@example.com");
    const QString rowId = insertAccount(ada, "slack", "T1").value("id").toString();
    RawWebSocket client(server, server.anonKey());
    ASSERT_TRUE(client.upgraded());
    // Small kernel buffers on both ends, so what the server sends waits on its side.
    client.socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
    QTcpSocket* end = connectionOf(server, client.socket);
    ASSERT_TRUE(end);
    end->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    client.send(
        {{"topic", "realtime:accounts"},
         {"event", "phx_join"},
         {"ref", "1"},
         {"payload",
          QJsonObject{{"config", QJsonObject{{"postgres_changes", Subscriber::bindings(1)}}},
                      {"access_token", ada.token}}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.received.contains("phx_reply"); }));
    ASSERT_TRUE(held(client.socket));
    client.pause();

    // Each update carries the row twice, old and new: over 16 KiB a change, 330 KiB in all, past
    // the bound and what the two kernels hold, short of the ceiling.
    constexpr int kUpdates = 20;
    constexpr qsizetype kNote = 8 << 10;
    static_assert(kUpdates * 2 * kNote > kBacklog.bound + (256 << 10) &&
                  kUpdates * 2 * kNote < kBacklog.ceiling);
    for (int i = 0; i < kUpdates; ++i) {
        const QString note = QString(kNote, QChar('a' + i % 26));
        ASSERT_EQ(
            server
                .request("PATCH", "/rest/v1/connected_accounts?id=eq." + rowId,
                         QJsonDocument(QJsonObject{{"metadata", QJsonObject{{"note", note}}}}),
                         ada.token)
                .status,
            204);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !held(client.socket); }, 30000));
    client.resume();
    const auto changesReceived = [&] {
        return client.received.count(R"("event":"postgres_changes")");
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return client.socket.state() == QAbstractSocket::UnconnectedState ||
                   changesReceived() == kUpdates;
        },
        30000));
    EXPECT_EQ(client.socket.state(), QAbstractSocket::UnconnectedState);
    EXPECT_LT(changesReceived(), kUpdates);
}

// A socket that sends without taking what it is sent holds the server to the bound and one
// message past it: nothing more of it is read until it takes some, and then it gets every reply.
// A heartbeat's reply echoes no ref past its bound, so a long ref makes no long reply.
TEST(ServerRealtimeBacklog, ASocketSendingWithoutTakingHoldsTheServerToTheBoundAndOneMessage)
{
    constexpr qint64 kMaxMessage = 16 << 10;
    // A ceiling that a few more replies beside the bound would pass, besides what the server's
    // kernel holds for the socket (its send buffer, 4 KiB asked, 8 KiB given), which counts
    // against its address.
    constexpr ovra::server::BacklogLimits kLimits{8 << 10, 20 << 10, std::chrono::seconds(600)};
    ServerFixture server({.configure = [&](ovra::server::ServerOptions& o) {
        o.peerBacklog = kLimits;
        o.realtimeMaxMessageBytes = kMaxMessage;
        // Room for every heartbeat of every case at once, each socket's upgrade too: what is
        // held back is under test, not the rate.
        o.realtimeMessageBurst = 4000;
    }});
    const struct
    {
        const char* name;
        QString ref;
        int heartbeats;
        bool echoed;
    } cases[] = {
        {"refs within the bound", QString(200, 'r'), 1500, true},
        {"refs past the bound", QString(300, 'r'), 1500, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawWebSocket client(server, server.anonKey());
        ASSERT_TRUE(client.upgraded());
        QTcpSocket* end = connectionOf(server, client.socket);
        ASSERT_TRUE(end);
        // One turn of the event loop reads at most a whole message of it and its frame head.
        EXPECT_GT(end->readBufferSize(), 0);
        EXPECT_LE(end->readBufferSize(), kMaxMessage + 14);
        // Past what the client's kernel holds, what it leaves untaken waits in the server.
        end->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
        client.pause();
        for (int i = 0; i < c.heartbeats; ++i)
            client.send({{"topic", "phoenix"},
                         {"event", "heartbeat"},
                         {"payload", QJsonObject{}},
                         {"ref", c.ref}});

        const QPointer<QTcpSocket> watched = end;
        qint64 mostWaiting = 0;
        const auto waiting = [&] {
            if (watched)
                mostWaiting = std::max(mostWaiting, watched->bytesToWrite());
            return mostWaiting;
        };
        const auto replies = [&] { return client.received.count("phx_reply"); };
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return waiting() > kLimits.bound ||
                       client.socket.state() != QAbstractSocket::ConnectedState;
            },
            30000));
        client.resume();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                waiting();
                return replies() == c.heartbeats ||
                       client.socket.state() != QAbstractSocket::ConnectedState;
            },
            30000));
        EXPECT_EQ(replies(), c.heartbeats);
        EXPECT_EQ(client.socket.state(), QAbstractSocket::ConnectedState);
        EXPECT_LE(mostWaiting, kLimits.bound + 1024);
        EXPECT_EQ(client.received.contains(R"("ref":")" + c.ref.toLatin1() + '"'), c.echoed);
    }
}

// Changes are sent to a socket whatever it reads, so what waits for all the sockets of one
// address is held to the ceiling: the socket a change would take past it is dropped.
TEST(ServerRealtimeBacklog, WhatWaitsForTheSocketsOfOneAddressIsHeldToTheCeiling)
{
    constexpr ovra::server::BacklogLimits kLimits{16 << 10, 512 << 10, std::chrono::seconds(600)};
    ServerFixture server(
        {.configure = [&](ovra::server::ServerOptions& o) { o.peerBacklog = kLimits; }});
    const QJsonObject session = server.signUp("ada@example.com", "secret-pass");
    const QString token = session.value("access_token").toString();
    const QString rowId = server
                              .request("POST", "/rest/v1/connected_accounts?select=id",
                                       QJsonDocument(QJsonObject{{"user_id", session["user"]["id"]},
                                                                 {"provider", "slack"},
                                                                 {"provider_account_id", "T1"}}),
                                       token, {{"Prefer", "return=representation"}})
                              .json()
                              .array()
                              .first()["id"]
                              .toString();
    ASSERT_FALSE(rowId.isEmpty());

    // Each socket is sent every change, over 32 KiB each as it carries the row old and new: 460
    // KiB, under the ceiling for one socket, far past it for the eight, and past what the kernels
    // hold for them.
    constexpr int kSockets = 8;
    constexpr int kUpdates = 14;
    constexpr qsizetype kNote = 16 << 10;
    static_assert(kUpdates * 2 * kNote < kLimits.ceiling);
    std::vector<std::unique_ptr<RawWebSocket>> clients;
    for (int i = 0; i < kSockets; ++i) {
        clients.push_back(subscribedTakingNothing(server, token));
        ASSERT_TRUE(clients.back());
    }
    qint64 mostWaiting = 0;
    const auto measure = [&] {
        qint64 waiting = 0;
        for (const auto& client : clients)
            if (const QTcpSocket* end = connectionOf(server, client->socket))
                waiting += end->bytesToWrite();
        mostWaiting = std::max(mostWaiting, waiting);
    };
    for (int i = 0; i < kUpdates; ++i) {
        const QString note = QString(kNote, QChar('a' + i % 26));
        ASSERT_EQ(
            server
                .request("PATCH", "/rest/v1/connected_accounts?id=eq." + rowId,
                         QJsonDocument(QJsonObject{{"metadata", QJsonObject{{"note", note}}}}),
                         token)
                .status,
            204);
        measure();
    }
    EXPECT_LE(mostWaiting, kLimits.ceiling + 2 * kNote + 1024);
    // The clients, reading nothing, do not see theirs go.
    const auto open = std::count_if(clients.begin(), clients.end(), [&](const auto& client) {
        return connectionOf(server, client->socket) != nullptr;
    });
    EXPECT_LT(open, kSockets);
    EXPECT_GT(open, 0);
}

// A committed write is answered, whatever the other peers of its address hold: past the address's
// ceiling its realtime sockets taking nothing go, not the connection waiting for the answer.
TEST(ServerRealtimeBacklog, ACommittedWriteIsAnsweredWhateverTheRealtimeSocketsOfItsAddressHold)
{
    constexpr ovra::server::BacklogLimits kLimits{16 << 10, 32 << 20, std::chrono::seconds(600),
                                                  1 << 20};
    constexpr qsizetype kNote = 2640 << 10;
    constexpr int kSockets = 6;
    // Each socket is sent the change, the row old and new: under the ceiling for them all, past it
    // with the answer beside them, whatever the kernels take of it. Half the ceiling bounds the
    // write, which counts the note's text twice as found, as left and as sent back.
    static_assert(kSockets * 2 * kNote < kLimits.ceiling - (512 << 10) &&
                  (kSockets * 2 + 1) * kNote > kLimits.ceiling + (1 << 20) &&
                  3 * 2 * kNote + (64 << 10) < kLimits.ceiling / 2);
    ServerFixture server({.configure = [&](ovra::server::ServerOptions& o) {
        o.peerBacklog = kLimits;
        o.maxBodyBytes = 2 * kNote;
    }});
    const QJsonObject session = server.signUp("ada@example.com", "secret-pass");
    const QString token = session.value("access_token").toString();
    ASSERT_EQ(server
                  .request("POST", "/rest/v1/connected_accounts",
                           QJsonDocument(QJsonObject{
                               {"user_id", session["user"]["id"]},
                               {"provider", "slack"},
                               {"provider_account_id", "T1"},
                               {"metadata", QJsonObject{{"note", QString(kNote, 'a')}}}}),
                           token)
                  .status,
              201);
    std::vector<std::unique_ptr<RawWebSocket>> clients;
    for (int i = 0; i < kSockets; ++i) {
        clients.push_back(subscribedTakingNothing(server, token));
        ASSERT_TRUE(clients.back());
    }

    RawHttpConnection writer(server.baseUrl());
    ASSERT_TRUE(writer.waitForConnected());
    writer.write(RawHttpConnection::request("PATCH",
                                            "/rest/v1/connected_accounts?provider=eq.slack",
                                            {{"apikey", server.anonKey().toLatin1()},
                                             {"Authorization", "Bearer " + token.toLatin1()},
                                             {"Content-Type", "application/json"},
                                             {"Prefer", "return=representation"}},
                                            R"({"status":"paused"})"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !writer.isOpen() || !writer.answers().isEmpty(); }, 30000));
    ovra::SqliteStatement stored =
        server.server().database().prepare("SELECT status FROM connected_accounts");
    ASSERT_TRUE(stored.step());
    EXPECT_EQ(stored.text(0), "paused");
    ASSERT_EQ(writer.answers().size(), 1);
    EXPECT_EQ(writer.answers().first().status, 200);
    const QJsonArray rows = QJsonDocument::fromJson(writer.answers().first().body).array();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first()["status"].toString(), "paused");
    EXPECT_EQ(rows.first()["metadata"]["note"].toString().size(), kNote);
    EXPECT_TRUE(writer.isOpen());
    QTcpSocket* end = connectionOf(server, writer.socket());
    ASSERT_TRUE(end);
    EXPECT_LE(ovra::server::ConnectionGuard::of(end)->addressBacklog()->waiting(), kLimits.ceiling);
    // The sockets taking nothing made the room.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return std::ranges::count_if(clients, [&](const auto& client) {
                   return connectionOf(server, client->socket) != nullptr;
               }) < kSockets;
    }));
}

// One write may send a subscriber more at once than the server holds for a socket: one taking
// its messages as they come gets every change, unless they pass the ceiling of what may wait
// for it at all.
TEST_F(ServerRealtime, ASubscriberTakingItsMessagesGetsAllOfALargeWriteUpToTheCeiling)
{
    const SignedInUser ada = signUp("ada@example.com");
    constexpr int kRows = 4;
    constexpr qsizetype kNote = 8 << 10;
    const QString note(kNote, 'a');
    for (int i = 0; i < kRows; ++i)
        ASSERT_FALSE(insertAccount(ada, "slack", QString::number(i), {{"note", note}}).isEmpty());
    struct Case
    {
        /// Each gets every change: over 16 KiB, as an update carries the row twice, old and new.
        int channels;
        QString status;
        bool getsAll;
    };
    // Over 64 KiB, past the bound; then over 1 MiB, past the ceiling.
    static_assert(kRows * 2 * kNote > kBacklog.bound && 16 * kRows * 2 * kNote > kBacklog.ceiling);
    for (const Case& c : {Case{1, "needs_reauth", true}, Case{16, "error", false}}) {
        SCOPED_TRACE(c.channels);
        Subscriber adas(server, server.anonKey());
        ASSERT_TRUE(adas.connected());
        for (int i = 0; i < c.channels; ++i)
            ASSERT_EQ(replyStatus(adas.join("realtime:" + QString::number(i), ada.token,
                                            "user_id=eq." + ada.id, QString::number(i))),
                      "ok");
        ASSERT_EQ(server
                      .request("PATCH", "/rest/v1/connected_accounts?user_id=eq." + ada.id,
                               QJsonDocument(QJsonObject{{"status", c.status}}), ada.token)
                      .status,
                  204);
        const qsizetype all = kRows * c.channels;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return adas.changes().size() == all ||
                       adas.socket.state() != QAbstractSocket::ConnectedState;
            },
            30000));
        if (!c.getsAll) {
            EXPECT_LT(adas.changes().size(), all);
            continue;
        }
        const QList<QJsonObject> changes = adas.changes();
        ASSERT_EQ(changes.size(), all);
        for (const QJsonObject& change : changes) {
            EXPECT_EQ(change["type"].toString(), "UPDATE");
            EXPECT_EQ(change["record"]["status"].toString(), c.status);
            EXPECT_EQ(change["record"]["metadata"]["note"].toString(), note);
            EXPECT_EQ(change["old_record"]["metadata"]["note"].toString(), note);
        }
        EXPECT_EQ(adas.socket.state(), QAbstractSocket::ConnectedState);
    }
}

// The connection guard stops watching a socket at its upgrade: the hub itself closes one that
// falls silent after joining, and one that only heartbeats but never joins a channel.
TEST(ServerRealtimeDeadlines, ASilentSocketAndOneThatNeverJoinsAreClosed)
{
    constexpr int kSilence = 2, kJoin = 1;
    ServerFixture server(ServerFixture::Options{.configure = [](ovra::server::ServerOptions& o) {
        o.realtimeSilenceSeconds = kSilence;
        o.realtimeJoinSeconds = kJoin;
    }});
    const QString token =
        server.signUp("ada@example.com", "secret-pass").value("access_token").toString();
    QElapsedTimer sinceUpgrade;
    sinceUpgrade.start();
    Subscriber silent(server, server.anonKey());
    Subscriber unjoined(server, server.anonKey());
    QSignalSpy silentClosed(&silent.socket, &QWebSocket::disconnected);
    QSignalSpy unjoinedClosed(&unjoined.socket, &QWebSocket::disconnected);
    ASSERT_TRUE(silent.connected());
    ASSERT_TRUE(unjoined.connected());
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        unjoined.send({{"topic", "phoenix"},
                       {"event", "heartbeat"},
                       {"payload", QJsonObject{}},
                       {"ref", "1"}});
    });
    heartbeat.start(200);
    QElapsedTimer sinceLastMessage;
    sinceLastMessage.start();
    ASSERT_EQ(
        silent.join("realtime:a", token, "").value("payload").toObject().value("status").toString(),
        "ok");

    // Not before the deadline, less the 5 % by which Qt's coarse timers may fire early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return unjoinedClosed.size() > 0; }, kJoin * 1000 + 10000));
    EXPECT_GE(sinceUpgrade.elapsed(), kJoin * 950);
    EXPECT_EQ(unjoined.socket.closeReason(), "No channel joined");
    ASSERT_TRUE(QTest::qWaitFor([&] { return silentClosed.size() > 0; }, kSilence * 1000 + 10000));
    EXPECT_GE(sinceLastMessage.elapsed(), kSilence * 950);
    EXPECT_EQ(silent.socket.closeReason(), "Heartbeat timeout");
    EXPECT_EQ(silent.socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
}

// The store fails while a message is handled (a join checks its token against the live
// sessions): that socket is closed as an internal error, and the server goes on.
TEST_F(ServerRealtime, AStoreFailureWhileAMessageIsHandledClosesThatSocketOnly)
{
    const SignedInUser ada = signUp("ada@example.com");
    server.server().database().exec("ALTER TABLE auth_refresh_tokens RENAME TO moved_away");
    Subscriber client(server, server.anonKey());
    ASSERT_TRUE(client.connected());
    QSignalSpy closed(&client.socket, &QWebSocket::disconnected);
    client.send({{"topic", "realtime:a"},
                 {"event", "phx_join"},
                 {"ref", "1"},
                 {"payload", QJsonObject{{"access_token", ada.token}}}});
    ASSERT_TRUE(closed.wait(5000));
    EXPECT_EQ(client.socket.closeCode(), QWebSocketProtocol::CloseCodeBadOperation);

    server.server().database().exec("ALTER TABLE moved_away RENAME TO auth_refresh_tokens");
    Subscriber next(server, server.anonKey());
    ASSERT_TRUE(next.connected());
    const QJsonObject joined = next.join("realtime:b", ada.token, "user_id=eq." + ada.id);
    EXPECT_EQ(joined.value("payload").toObject().value("status").toString(), "ok");
}

// The store fails while a committed write's subscribers are told: the write stands and is
// answered as saved, the channel whose token could not be checked ends as an expired one does,
// and the other channel still gets the change.
TEST_F(ServerRealtime, AStoreFailureWhileSubscribersAreToldNeitherFailsTheWriteNorSkipsTheRest)
{
    const SignedInUser ada = signUp("ada@example.com");
    // A second session: its own token, checked apart.
    const QString adaElsewhere =
        server.signIn("ada@example.com", "secret-pass").value("access_token").toString();
    Subscriber here(server, server.anonKey());
    Subscriber there(server, server.anonKey());
    ASSERT_TRUE(here.connected());
    ASSERT_TRUE(there.connected());
    ASSERT_EQ(replyStatus(here.join("realtime:here", ada.token, "user_id=eq." + ada.id)), "ok");
    ASSERT_EQ(replyStatus(there.join("realtime:there", adaElsewhere, "user_id=eq." + ada.id)),
              "ok");

    ovra::test::StoreFault fault(server.server().database(), "auth_refresh_tokens",
                                 ovra::test::StoreFault::When::FirstReadAfterCommit);
    const auto written = server.request(
        "POST", "/rest/v1/connected_accounts",
        QJsonDocument(
            QJsonObject{{"user_id", ada.id}, {"provider", "slack"}, {"provider_account_id", "T1"}}),
        ada.token);
    EXPECT_EQ(written.status, 201) << written.body.constData();
    EXPECT_EQ(fault.refused(), 1);
    ASSERT_TRUE(here.settled());
    ASSERT_TRUE(there.settled());

    int ended = 0, told = 0;
    for (const auto& [subscriber, topic] : {std::pair{&here, QStringLiteral("realtime:here")},
                                            std::pair{&there, QStringLiteral("realtime:there")}}) {
        const bool closed = std::ranges::any_of(subscriber->messages, [&](const QJsonObject& m) {
            return m.value("topic").toString() == topic &&
                   m.value("event").toString() == "phx_close";
        });
        ended += closed;
        told += subscriber->changes().size() == 1 && !closed;
    }
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(told, 1);
    const auto rows = server.request(
        "GET", "/rest/v1/connected_accounts?select=provider_account_id", {}, ada.token);
    EXPECT_EQ(rows.json().array().size(), 1) << rows.body.constData();
}

// Qt hands on every message already come in on a socket in one run: one address sending joins
// as fast as it can, each checking its token before it is refused, would keep every other client
// waiting. Another user's request is answered about as soon while it floods as when it does not.
TEST_F(ServerRealtime, AnotherUsersRequestIsAnsweredWhileOneAddressFloodsRealtimeMessages)
{
    const SignedInUser ada = signUp("ada@example.com");
    Subscriber holder(server, server.anonKey());
    const QByteArray join = refusedJoinOfAUserWithNoRoom(holder);
    constexpr int kSockets = 2;
    RealtimeFlood flood(server.baseUrl(), server.anonKey(), join, kSockets, 1000, 400);
    // Once each socket is on its third burst, TCP's windows have grown: a burst comes in whole.
    const auto ratio = floodedOverCalm(ada, flood, 3 * kSockets);
    ASSERT_TRUE(ratio);
    // The address gets through its hundred messages; past them a socket is closed, or refused
    // at its upgrade: little for others to wait for.
    EXPECT_LT(*ratio, 10);
}

// The message rate is the address's, not the socket's: one address opening socket after socket,
// each sending a burst within the rate, taking its answers and closing, is held to one rate, so
// another user's request waits for little more than the opening and closing of its connections.
TEST_F(ServerRealtime, AnotherUsersRequestIsAnsweredWhileOneAddressReconnectsAndFloods)
{
    const SignedInUser ada = signUp("ada@example.com");
    Subscriber holder(server, server.anonKey());
    const QByteArray join = refusedJoinOfAUserWithNoRoom(holder);
    // Each socket sends as many as the rate lets one address send at once.
    const int burst = ovra::server::ServerOptions{}.realtimeMessageBurst;
    constexpr int kSockets = 64;
    RealtimeFlood flood(server.baseUrl(), server.anonKey(), join, kSockets, burst, 1 << 20,
                        RealtimeFlood::Pace::Reconnecting);
    const auto ratio = floodedOverCalm(ada, flood, 3 * kSockets);
    ASSERT_TRUE(ratio);
    // Past the rate, each socket is refused at its upgrade: what is left is the work of opening
    // and closing connections, which a flood of plain requests reconnecting alike makes as well.
    EXPECT_LT(*ratio, 40);
}

// Qt's WebSocket layer reads every frame in the read buffer at once, answers a ping itself and
// tells nobody of pings, pongs, binary frames or the fragments of a text message: every frame of
// any kind takes from the rate, counted at its head before the layer reads it. One address
// streaming such frames on a few sockets, opening them again as they are closed, leaves another
// user's request answered about as soon as when it is calm.
TEST_F(ServerRealtimeDefaultBacklog,
       AnotherUsersRequestIsAnsweredWhileOneAddressStreamsFramesOfAnyKind)
{
    const struct
    {
        const char* name;
        QByteArray first;
        QByteArray frame;
    } kinds[] = {
        // A ping carries as much as a control frame may, all of it sent back.
        {"pings", {}, RawWebSocket::frame('\x89', QByteArray(125, 'p'))},
        {"one-byte binary frames", {}, RawWebSocket::frame('\x82', "x")},
        {"empty fragments of a text message that never ends", RawWebSocket::frame('\x01'),
         RawWebSocket::frame('\x00')},
    };
    constexpr int kSockets = 4;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const SignedInUser user = signUp(QString("user%1@example.com").arg(&kind - kinds));
        // The flooding address's rate is full again for each kind.
        clock.setNow(clock.now().addSecs(11));
        RealtimeFlood flood(server.baseUrl(), server.anonKey(),
                            {kind.first, kind.frame.repeated(10000)}, kSockets, 1 << 20);
        const auto ratio = floodedOverCalm(user, flood, 1);
        ASSERT_TRUE(ratio);
        EXPECT_LT(*ratio, 10);
    }
}

// A socket may send a burst of messages at once, then a steady rate; refused joins count as
// well. Past the rate a message gets an error reply; the next one past it closes the socket.
TEST(ServerRealtimeRate, PastItsBurstASocketIsAnsweredWithAnErrorThenClosed)
{
    ovra::ManualClock clock;
    // The upgrade and four messages.
    ServerFixture server(rated(clock, 5, 2));
    Subscriber client(server, server.anonKey());
    ASSERT_TRUE(client.connected());
    QSignalSpy closed(&client.socket, &QWebSocket::disconnected);
    const auto heartbeat = [&](const QString& ref) {
        client.send({{"topic", "phoenix"},
                     {"event", "heartbeat"},
                     {"payload", QJsonObject{}},
                     {"ref", ref}});
    };
    // The reply to the message whose ref is `ref`, once it came.
    const auto replyTo = [&](const QString& ref) -> std::optional<QJsonObject> {
        std::optional<QJsonObject> found;
        const bool seen = QTest::qWaitFor([&] {
            for (const QJsonObject& m : client.messages)
                if (m.value("event").toString() == "phx_reply" && m.value("ref").toString() == ref)
                    found = m;
            return found.has_value();
        });
        return seen ? found : std::nullopt;
    };
    // The burst: two heartbeats, and two joins refused for their token.
    heartbeat("1");
    client.join("realtime:a", "not-a-token", "", "2");
    heartbeat("3");
    client.join("realtime:b", "not-a-token", "", "4");
    const struct
    {
        const char* ref;
        const char* status;
    } burst[] = {{"1", "ok"}, {"2", "error"}, {"3", "ok"}, {"4", "error"}};
    for (const auto& m : burst) {
        const auto reply = replyTo(m.ref);
        ASSERT_TRUE(reply) << m.ref;
        EXPECT_EQ(replyStatus(*reply), m.status) << m.ref;
    }
    heartbeat("5");
    const auto over = replyTo("5");
    ASSERT_TRUE(over);
    EXPECT_EQ(replyStatus(*over), "error");
    EXPECT_TRUE(refusalReason(*over).contains("Too many messages"))
        << qPrintable(refusalReason(*over));
    EXPECT_EQ(client.socket.state(), QAbstractSocket::ConnectedState);

    // Half a second later the socket has room for one more, and only one.
    clock.setNow(clock.now().addMSecs(500));
    heartbeat("6");
    const auto steady = replyTo("6");
    ASSERT_TRUE(steady);
    EXPECT_EQ(replyStatus(*steady), "ok");
    heartbeat("7");
    ASSERT_TRUE(replyTo("7"));
    EXPECT_EQ(replyStatus(*replyTo("7")), "error");
    heartbeat("8");
    heartbeat("9");
    ASSERT_TRUE(closed.wait(5000));
    EXPECT_EQ(client.socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_TRUE(std::ranges::none_of(client.messages, [](const QJsonObject& m) {
        return m.value("ref").toString() == "8" || m.value("ref").toString() == "9";
    }));
}

// Every frame takes from the rate, whatever its kind, before the WebSocket layer reads it: past
// the rate the socket is closed, nothing after the frame read; a ping past it is not answered. A
// binary frame, which the app never sends, closes the socket at once.
TEST(ServerRealtimeRate, EveryFrameOfAnyKindTakesFromTheRate)
{
    ovra::ManualClock clock;
    constexpr int kBurst = 20;
    ServerFixture server(rated(clock, kBurst, 1));
    constexpr int kFrames = 1000;
    const struct
    {
        const char* name;
        QByteArray sent;
        qsizetype pongs;
        int closeCode;
    } cases[] = {
        // The upgrade took one of the burst.
        {"pings", RawWebSocket::frame('\x89').repeated(kFrames), kBurst - 1,
         QWebSocketProtocol::CloseCodePolicyViolated},
        {"pongs", RawWebSocket::frame('\x8A').repeated(kFrames), 0,
         QWebSocketProtocol::CloseCodePolicyViolated},
        {"empty fragments of a text message",
         RawWebSocket::frame('\x01') + RawWebSocket::frame('\x00').repeated(kFrames), 0,
         QWebSocketProtocol::CloseCodePolicyViolated},
        {"binary frames", RawWebSocket::frame('\x82', "x").repeated(kFrames), 0,
         QWebSocketProtocol::CloseCodeDatatypeNotSupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The address's rate is full again.
        clock.setNow(clock.now().addSecs(kBurst));
        RawWebSocket client(server, server.anonKey());
        ASSERT_TRUE(client.upgraded());
        client.socket.write(c.sent);
        EXPECT_TRUE(QTest::qWaitFor([&] { return client.closeCode() != 0; }, 5000));
        EXPECT_EQ(client.closeCode(), c.closeCode);
        EXPECT_EQ(client.count(0xA), c.pongs);
    }
}

// A client sends frames only once the upgrade is answered; frames sent right behind the
// handshake would be read by the WebSocket layer as the socket is made, before any is counted.
// Such a handshake is refused, and none of its frames is read.
TEST(ServerRealtimeRate, FramesSentBehindTheHandshakeBeforeItsAnswerAreRefused)
{
    ovra::ManualClock clock;
    constexpr int kBurst = 20;
    ServerFixture server(rated(clock, kBurst, 1));
    RawWebSocket client(server, server.anonKey(), QHostAddress::LocalHost, {},
                        RawWebSocket::frame('\x89').repeated(1000));
    EXPECT_FALSE(client.upgraded());
    EXPECT_TRUE(client.head.startsWith("HTTP/1.1 400")) << client.head.constData();
    EXPECT_EQ(client.count(0xA), 0);
    // The address's rate is untouched: a client that waits for the answer is upgraded.
    RawWebSocket patient(server, server.anonKey());
    ASSERT_TRUE(patient.upgraded()) << patient.head.constData();
    EXPECT_EQ(replyStatus(heartbeatReply(patient, "1")), "ok");
}

// A frame whose head or payload comes over several of the server's reads takes one from the
// rate, and is handed on whole: heads of each length's form, masked, split inside the head and
// inside the payload. Past the rate, a message is answered with an error and a ping closes the
// socket.
TEST(ServerRealtimeRate, AFrameSplitOverReadsTakesOneFromTheRate)
{
    ovra::ManualClock clock;
    // The upgrade and four frames.
    ServerFixture server(rated(clock, 5, 1));
    RawWebSocket client(server, server.anonKey());
    ASSERT_TRUE(client.upgraded());
    QTcpSocket* end = connectionOf(server, client.socket);
    ASSERT_TRUE(end);
    QSignalSpy reads(end, &QTcpSocket::readyRead);
    const QByteArray mask("\x5a\xc3\x0f\x96", 4);
    const auto heartbeat = [&](const QString& ref, qsizetype padding) {
        const QJsonObject message{{"topic", "phoenix"},
                                  {"event", "heartbeat"},
                                  {"payload", QJsonObject{{"pad", QString(padding, 'p')}}},
                                  {"ref", ref}};
        return RawWebSocket::frame('\x81', QJsonDocument(message).toJson(QJsonDocument::Compact),
                                   mask);
    };
    // Lengths in seven bits, in two bytes and in eight.
    const QByteArray frames[] = {heartbeat("1", 200),   RawWebSocket::frame('\x89', "ping", mask),
                                 heartbeat("3", 70000), heartbeat("4", 0),
                                 heartbeat("5", 0),     RawWebSocket::frame('\x89', "late", mask)};
    for (const QByteArray& frame : frames) {
        // Each piece is read on its own: in the head, past it, in the payload.
        for (const auto& [from, to] : {std::pair<qsizetype, qsizetype>{0, 1},
                                       {1, 3},
                                       {3, frame.size() / 2},
                                       {frame.size() / 2, frame.size()}}) {
            const qsizetype before = reads.size();
            client.socket.write(frame.sliced(from, to - from));
            ASSERT_TRUE(QTest::qWaitFor([&] { return reads.size() > before; }));
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.closeCode() != 0; }));
    EXPECT_EQ(client.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    QStringList replies;
    for (const QJsonObject& m : client.texts())
        replies.append(m.value("ref").toString() + ":" +
                       m.value("payload").toObject().value("status").toString());
    EXPECT_EQ(replies, QStringList({"1:ok", "3:ok", "4:ok", "5:error"}));
    EXPECT_EQ(client.count(0xA), 1);
}

// A message sent in fragments is one message however many frames it takes from the rate: past
// the rate the error reply goes to the message that passed it, by its place among the messages.
TEST(ServerRealtimeRate, PastTheRateTheErrorReplyGoesToItsMessageWhateverFragmentsCameBefore)
{
    ovra::ManualClock clock;
    // The upgrade and four frames.
    ServerFixture server(rated(clock, 5, 1));
    RawWebSocket client(server, server.anonKey());
    ASSERT_TRUE(client.upgraded());
    const auto heartbeat = [](const QString& ref) {
        return QJsonDocument(QJsonObject{{"topic", "phoenix"},
                                         {"event", "heartbeat"},
                                         {"payload", QJsonObject{}},
                                         {"ref", ref}})
            .toJson(QJsonDocument::Compact);
    };
    // "1" in three frames and "2" whole take the four; "3" is past the rate.
    const QByteArray first = heartbeat("1");
    const qsizetype third = first.size() / 3;
    client.socket.write(RawWebSocket::frame('\x01', first.first(third)) +
                        RawWebSocket::frame('\x00', first.sliced(third, third)) +
                        RawWebSocket::frame('\x80', first.sliced(2 * third)) +
                        RawWebSocket::frame('\x81', heartbeat("2")) +
                        RawWebSocket::frame('\x81', heartbeat("3")));
    QStringList replies;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        replies.clear();
        for (const QJsonObject& m : client.texts())
            replies.append(m.value("ref").toString() + ":" +
                           m.value("payload").toObject().value("status").toString());
        return replies.size() == 3;
    })) << replies.join(' ').toStdString();
    EXPECT_EQ(replies.join(' ').toStdString(), "1:ok 2:ok 3:error");
    EXPECT_EQ(client.closeCode(), 0);
}

// The rate is the client address's: its sockets share it, and one opened again starts with what
// the address left, its upgrade taking one more; one opened with no room left is refused at its
// upgrade. Another address has a rate of its own.
TEST(ServerRealtimeRate, AnAddressesSocketsShareOneRateThatOpeningAnotherDoesNotRefill)
{
    ovra::ManualClock clock;
    ServerFixture server(rated(clock, 4, 2));
    // An upgrade and a heartbeat: two of the four.
    {
        RawWebSocket first(server, server.anonKey());
        ASSERT_TRUE(first.upgraded());
        ASSERT_EQ(replyStatus(heartbeatReply(first, "1")), "ok");
    }
    RawWebSocket again(server, server.anonKey());
    ASSERT_TRUE(again.upgraded()) << again.head.constData();
    EXPECT_EQ(replyStatus(heartbeatReply(again, "2")), "ok");
    const QJsonObject over = heartbeatReply(again, "3");
    EXPECT_EQ(replyStatus(over), "error");
    EXPECT_TRUE(refusalReason(over).contains("Too many messages"))
        << qPrintable(refusalReason(over));

    RawWebSocket refused(server, server.anonKey());
    EXPECT_FALSE(refused.upgraded());
    EXPECT_TRUE(refused.head.startsWith("HTTP/1.1 429")) << refused.head.constData();
    RawWebSocket elsewhere(server, server.anonKey(), QHostAddress("127.0.0.2"));
    ASSERT_TRUE(elsewhere.upgraded()) << elsewhere.head.constData();
    EXPECT_EQ(replyStatus(heartbeatReply(elsewhere, "4")), "ok");

    // The next message past the rate closes the socket, as ever.
    again.send(
        {{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", QJsonObject{}}, {"ref", "5"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.closeCode() != 0; }));
    EXPECT_EQ(again.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);

    // A second later the address has room for two: an upgrade and a message.
    clock.setNow(clock.now().addSecs(1));
    RawWebSocket later(server, server.anonKey());
    ASSERT_TRUE(later.upgraded()) << later.head.constData();
    EXPECT_EQ(replyStatus(heartbeatReply(later, "6")), "ok");
}

// Behind the trusted proxy, every socket comes from its address: each forwarded client has a rate
// of its own, as it has a connection count of its own.
TEST(ServerRealtimeRate, BehindTheTrustedProxyEachForwardedClientHasARateOfItsOwn)
{
    ovra::ManualClock clock;
    ServerFixture server(
        ServerFixture::Options{.clock = &clock, .configure = [](ovra::server::ServerOptions& o) {
                                   o.trustedProxy = QHostAddress::LocalHost;
                                   o.realtimeMessageBurst = 2;
                                   o.realtimeMessagesPerSecond = 1;
                               }});
    const auto forwarding = [](const QByteArray& client) {
        return "X-Forwarded-For: " + client + "\r\n";
    };
    RawWebSocket ada(server, server.anonKey(), QHostAddress::LocalHost, forwarding("203.0.113.7"));
    ASSERT_TRUE(ada.upgraded()) << ada.head.constData();
    EXPECT_EQ(replyStatus(heartbeatReply(ada, "1")), "ok");
    RawWebSocket adaAgain(server, server.anonKey(), QHostAddress::LocalHost,
                          forwarding("203.0.113.7"));
    EXPECT_FALSE(adaAgain.upgraded());
    EXPECT_TRUE(adaAgain.head.startsWith("HTTP/1.1 429")) << adaAgain.head.constData();
    // The same client, its address written as IPv6.
    RawWebSocket adaMapped(server, server.anonKey(), QHostAddress::LocalHost,
                           forwarding("::ffff:203.0.113.7"));
    EXPECT_FALSE(adaMapped.upgraded());
    EXPECT_TRUE(adaMapped.head.startsWith("HTTP/1.1 429")) << adaMapped.head.constData();
    RawWebSocket bob(server, server.anonKey(), QHostAddress::LocalHost, forwarding("203.0.113.9"));
    ASSERT_TRUE(bob.upgraded()) << bob.head.constData();
    EXPECT_EQ(replyStatus(heartbeatReply(bob, "2")), "ok");
}

// A clock set back an hour takes no room from a socket: it goes on within what it had, neither
// refused nor closed.
TEST(ServerRealtimeRate, AClockSetBackLeavesTheRoomThereWas)
{
    ovra::ManualClock clock;
    ServerFixture server(rated(clock, 4, 2));
    RawWebSocket client(server, server.anonKey());
    ASSERT_TRUE(client.upgraded());
    ASSERT_EQ(replyStatus(heartbeatReply(client, "1")), "ok");
    clock.setNow(clock.now().addSecs(-3600));
    EXPECT_EQ(replyStatus(heartbeatReply(client, "2")), "ok");
    EXPECT_EQ(replyStatus(heartbeatReply(client, "3")), "ok");
    EXPECT_EQ(client.closeCode(), 0);
}

// An address's rate is kept only while it is not full again, so the addresses kept are those
// that sent lately, however many sent before.
TEST(ServerRealtimeRate, AnAddressesRateIsForgottenOnceFullAgain)
{
    ovra::ManualClock clock;
    ovra::server::AddressRates rates(clock, {.burst = 4, .perSecond = 2});
    for (const QString address : {"192.0.2.1", "192.0.2.2", "192.0.2.3"})
        EXPECT_TRUE(rates.take(address));
    clock.setNow(clock.now().addSecs(1));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(rates.take("192.0.2.4"));
    EXPECT_FALSE(rates.take("192.0.2.4"));
    // The first three are full again; the fourth has room for two of its four.
    clock.setNow(clock.now().addSecs(1));
    EXPECT_TRUE(rates.take("192.0.2.5"));
    EXPECT_EQ(rates.size(), 2);
    EXPECT_TRUE(rates.take("192.0.2.4"));
    EXPECT_TRUE(rates.take("192.0.2.4"));
    EXPECT_FALSE(rates.take("192.0.2.4"));
}
