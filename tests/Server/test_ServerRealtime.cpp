// Realtime row changes of ovra-server over a real WebSocket, in the Phoenix channel protocol.
#include "RealtimeHub.h"
#include "ServerFixture.h"
#include "Sqlite.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <gtest/gtest.h>
#include <sqlite3.h>

using ovra::test::ServerFixture;

namespace {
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
        const qsizetype from = messages.size();
        send({{"topic", topic},
              {"event", "phx_join"},
              {"ref", ref},
              {"join_ref", ref},
              {"payload",
               QJsonObject{
                   {"config", QJsonObject{{"postgres_changes",
                                           QJsonArray{QJsonObject{{"event", "*"},
                                                                  {"schema", "public"},
                                                                  {"table", "connected_accounts"},
                                                                  {"filter", filter}}}}}},
                   {"access_token", token}}}});
        return await(topic, "phx_reply", from).value_or(QJsonObject{});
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

std::string replyStatus(const QJsonObject& reply)
{
    return reply.value("payload").toObject().value("status").toString().toStdString();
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
                              const QString& providerId)
    {
        const auto reply = server.request(
            "POST", "/rest/v1/connected_accounts",
            QJsonDocument(QJsonObject{
                {"user_id", user.id}, {"provider", provider}, {"provider_account_id", providerId}}),
            user.token, {{"Prefer", "return=representation"}});
        return reply.json().array().first().toObject();
    }

    ovra::ManualClock clock;
    ServerFixture server{
        ServerFixture::Options{.accessTokenLifetimeSeconds = 600, .clock = &clock}};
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
    client.send({{"topic", "realtime:b"},
                 {"event", "phx_leave"},
                 {"payload", QJsonObject{}},
                 {"ref", "9"}});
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

TEST_F(ServerRealtime, JoinsPastTheCapAreRefusedWhileTheChannelsBeforeThemStillReceiveChanges)
{
    constexpr int kCap = ovra::server::RealtimeHub::kMaxChannelsPerSocket;
    const SignedInUser ada = signUp("ada@example.com");
    Subscriber client(server, server.anonKey());
    ASSERT_TRUE(client.connected());
    for (int i = 0; i < kCap; ++i)
        ASSERT_EQ(replyStatus(client.join("realtime:c" + QString::number(i), ada.token, "",
                                          QString::number(i))),
                  "ok");
    const QJsonObject refused = client.join("realtime:over", ada.token, "", "over");
    EXPECT_EQ(replyStatus(refused), "error");
    EXPECT_FALSE(refused.value("payload")
                     .toObject()
                     .value("response")
                     .toObject()
                     .value("reason")
                     .toString()
                     .isEmpty());
    // A channel joined again is no new one.
    EXPECT_EQ(replyStatus(client.join("realtime:c0", ada.token, "", "again")), "ok");

    insertAccount(ada, "slack", "T1");
    // Answered after every change pushed before it.
    const qsizetype before = client.messages.size();
    client.send(
        {{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", QJsonObject{}}, {"ref", "b"}});
    ASSERT_TRUE(client.await("phoenix", "phx_reply", before));
    EXPECT_EQ(client.changes().size(), kCap);
    EXPECT_EQ(client.socket.state(), QAbstractSocket::ConnectedState);
}

TEST_F(ServerRealtime, AWriteChecksEachSubscribersTokenOnceHoweverManyChannelsCarryIt)
{
    const SignedInUser ada = signUp("ada@example.com");
    const SignedInUser bob = signUp("bob@example.com");
    Subscriber adas(server, server.anonKey());
    Subscriber bobs(server, server.anonKey());
    ASSERT_TRUE(adas.connected());
    ASSERT_TRUE(bobs.connected());
    const auto sessionReadsOfAnInsert = [&](const QString& accountId) {
        SessionReads reads(server.server().database().handle());
        insertAccount(bob, "slack", accountId);
        return reads.count;
    };
    adas.join("realtime:c0", ada.token, "", "0");
    // Bob's own token, for the insert itself, and Ada's.
    const int oneChannel = sessionReadsOfAnInsert("T0");
    EXPECT_EQ(oneChannel, 2);
    for (int i = 1; i < ovra::server::RealtimeHub::kMaxChannelsPerSocket; ++i)
        adas.join("realtime:c" + QString::number(i), ada.token, "", QString::number(i));
    EXPECT_EQ(sessionReadsOfAnInsert("T1"), oneChannel);
    // Another token costs one check more, on however many channels.
    bobs.join("realtime:own", bob.token, "", "1");
    bobs.join("realtime:also", bob.token, "", "2");
    EXPECT_EQ(sessionReadsOfAnInsert("T2"), oneChannel + 1);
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
