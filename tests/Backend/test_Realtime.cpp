#include "RealtimeChannel.h"

#include "Await.h"
#include "BackendKit.h"
#include "HoldingRelay.h"
#include "RealtimeClient.h"
#include "ServerFixture.h"
#include "SupabaseAuth.h"
#include "SupabaseError.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

using ovra::RealtimeChange;
using ovra::RealtimeChannel;
using ovra::test::await;

namespace {

using Changes = std::shared_ptr<ovra::AsyncQueue<RealtimeChange>>;

std::optional<RealtimeChange> nextChange(const Changes& changes)
{
    std::optional<RealtimeChange> change;
    (void)QTest::qWaitFor([&] { return (change = changes->tryTake()).has_value(); }, 10000);
    return change;
}

class RealtimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_unique<ovra::test::ServerFixture>(serverOptions);
        ASSERT_TRUE(server->isRunning());
        client = kit.client(server->baseUrl(), server->anonKey());
        userId = await(client->auth().signUp(QStringLiteral("live@example.com"),
                                             QStringLiteral("correct horse")))
                     .user.idString();
        channel = client->channel(QStringLiteral("connected_accounts_changes"));
        changes = channel->onPostgresChanges(QStringLiteral("*"), QStringLiteral("public"),
                                             QStringLiteral("connected_accounts"),
                                             QStringLiteral("user_id=eq.") + userId);
    }

    void insertAccount(const QString& providerId)
    {
        await(client->from(QStringLiteral("connected_accounts"))
                  .insert(QJsonObject{{QStringLiteral("user_id"), userId},
                                      {QStringLiteral("provider"), QStringLiteral("slack")},
                                      {QStringLiteral("provider_account_id"), providerId}})
                  .execute());
    }

    ovra::test::ServerFixture::Options serverOptions;
    std::unique_ptr<ovra::test::ServerFixture> server;
    ovra::test::BackendKit kit;
    std::unique_ptr<ovra::SupabaseClient> client;
    QString userId;
    RealtimeChannel* channel = nullptr;
    Changes changes;
};

TEST_F(RealtimeTest, InsertAndDeleteOfTheUsersRowsArrive)
{
    await(channel->subscribe());
    EXPECT_EQ(channel->state(), RealtimeChannel::State::Joined);
    insertAccount(QStringLiteral("T123"));
    const auto inserted = nextChange(changes);
    ASSERT_TRUE(inserted.has_value());
    EXPECT_EQ(inserted->type, RealtimeChange::Type::Insert);
    EXPECT_EQ(inserted->record[QStringLiteral("provider_account_id")], QStringLiteral("T123"));

    await(client->from(QStringLiteral("connected_accounts"))
              .remove()
              .eq(QStringLiteral("provider_account_id"), QStringLiteral("T123"))
              .execute());
    const auto deleted = nextChange(changes);
    ASSERT_TRUE(deleted.has_value());
    EXPECT_EQ(deleted->type, RealtimeChange::Type::Delete);
    EXPECT_EQ(deleted->oldRecord[QStringLiteral("provider")], QStringLiteral("slack"));
    EXPECT_EQ(deleted->oldRecord[QStringLiteral("provider_account_id")], QStringLiteral("T123"));

    await(channel->unsubscribe());
    EXPECT_TRUE(changes->isClosed());
}

TEST_F(RealtimeTest, RejoinsAfterTheConnectionDrops)
{
    ovra::RealtimeClient::Timing timing;
    timing.reconnectDelay = std::chrono::milliseconds(20);
    client->realtime().setTiming(timing);
    await(channel->subscribe());
    client->realtime().dropConnection();
    EXPECT_NE(channel->state(), RealtimeChannel::State::Joined);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return channel->state() == RealtimeChannel::State::Joined; }));
    insertAccount(QStringLiteral("T7"));
    const auto change = nextChange(changes);
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(change->record[QStringLiteral("provider_account_id")], QStringLiteral("T7"));
}

class RealtimeTokenTest : public RealtimeTest
{
protected:
    RealtimeTokenTest() { serverOptions.accessTokenLifetimeSeconds = 4; }
};

// The server ends a channel whose token has expired; the refreshed token must reach it first.
TEST_F(RealtimeTokenTest, TheChannelFollowsTheRefreshedAccessToken)
{
    ovra::SupabaseAuth::Timing timing;
    timing.refreshMargin = std::chrono::seconds(2);
    client->auth().setTiming(timing);
    const QString firstToken = client->auth().currentSession()->accessToken;
    await(channel->subscribe());
    QSignalSpy states(channel, &RealtimeChannel::stateChanged);
    const QDateTime firstExpiry = client->auth().currentSession()->expiresAt;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QDateTime::currentDateTimeUtc() > firstExpiry.addSecs(1); }, 10000));
    ASSERT_NE(client->auth().currentSession()->accessToken, firstToken);

    insertAccount(QStringLiteral("T9"));
    ASSERT_TRUE(nextChange(changes).has_value());
    EXPECT_EQ(states.size(), 0);
}

// The realtime server refuses the join's access token: the server's clock has passed its
// expiry, or its session was ended elsewhere.
class RealtimeRefusedTokenTest : public RealtimeTest
{
protected:
    RealtimeRefusedTokenTest() { serverOptions.clock = &serverClock; }

    void endSessionElsewhere()
    {
        const auto reply = server->request("POST", QStringLiteral("/auth/v1/logout?scope=global"),
                                           {}, client->auth().currentSession()->accessToken);
        ASSERT_EQ(reply.status, 204);
    }

    ovra::ManualClock serverClock;
};

// A refused token is renewed once, as for a refused table call, and the join sent again.
TEST_F(RealtimeRefusedTokenTest, AnExpiredTokenIsRenewedAndTheChannelJoins)
{
    const QString refused = client->auth().currentSession()->accessToken;
    serverClock.advance(3600 + 1);
    await(channel->subscribe());
    EXPECT_EQ(channel->state(), RealtimeChannel::State::Joined);
    EXPECT_NE(client->auth().currentSession()->accessToken, refused);
    insertAccount(QStringLiteral("T11"));
    ASSERT_TRUE(nextChange(changes).has_value());
}

// The renewal's refresh is refused by the auth service: the session ends with its reason.
TEST_F(RealtimeRefusedTokenTest, ASessionEndedElsewhereEndsHereWithItsReason)
{
    endSessionElsewhere();
    const auto error = ovra::test::failureOf<ovra::SupabaseError>(channel->subscribe());
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(channel->state(), RealtimeChannel::State::Joined);
    EXPECT_FALSE(client->auth().currentSession().has_value());
    EXPECT_TRUE(client->auth().endedReason().has_value());
}

// While refreshes back off, a refused join costs no refresh of its own; the channel joins once
// a later refresh brings a new token.
TEST_F(RealtimeRefusedTokenTest, AJoinRefusedWhileRefreshesBackOffJoinsWithTheNextToken)
{
    ovra::test::HoldingRelay gateway(server->baseUrl().port());
    auto viaGateway = kit.client(gateway.url(), server->anonKey());
    ovra::SupabaseAuth::Timing timing;
    timing.retryDelay = std::chrono::minutes(10); // no timed retry during the test
    viaGateway->auth().setTiming(timing);
    auto* gated = viaGateway->channel(QStringLiteral("gated"));
    gated->onPostgresChanges(QStringLiteral("*"), QStringLiteral("public"),
                             QStringLiteral("connected_accounts"),
                             QStringLiteral("user_id=eq.") + userId);
    gateway.answerInstead({"grant_type=refresh_token"}, 503, R"({"message":"upstream down"})");
    (void)ovra::test::failureOf<ovra::SupabaseError>(viaGateway->auth().refreshSession());
    serverClock.advance(3600 + 1);
    EXPECT_TRUE(ovra::test::failureOf<ovra::SupabaseError>(gated->subscribe()).has_value());
    EXPECT_EQ(gateway.answeredInstead(), 1) << "a refresh of its own while backing off";
    gateway.stopAnswering();
    await(viaGateway->auth().refreshSession());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return gated->state() == RealtimeChannel::State::Joined; }, 10000));
}

// A new token joins again only a channel refused for a token of the same session: not one
// refused for something else (it would be refused again at every refresh), nor one whose user
// has signed out since (it would join the previous user's topic as the next user).
TEST_F(RealtimeRefusedTokenTest, ANewTokenJoinsAgainNoChannelItCannotHelp)
{
    auto* unknown = client->channel(QStringLiteral("unknown"));
    unknown->onPostgresChanges(QStringLiteral("*"), QStringLiteral("public"),
                               QStringLiteral("no_such_table"));
    ASSERT_TRUE(ovra::test::failureOf<ovra::SupabaseError>(unknown->subscribe()).has_value());
    QSignalSpy unknownStates(unknown, &RealtimeChannel::stateChanged);
    // A token issued in the same second as the refused one would be the same token.
    const QString refused = client->auth().currentSession()->accessToken;
    serverClock.advance(60);
    await(client->auth().refreshSession());
    ASSERT_NE(client->auth().currentSession()->accessToken, refused);
    EXPECT_EQ(unknownStates.size(), 0) << "refused for its table, joined again";

    endSessionElsewhere();
    ASSERT_TRUE(ovra::test::failureOf<ovra::SupabaseError>(channel->subscribe()).has_value());
    ASSERT_FALSE(client->auth().currentSession().has_value());
    QSignalSpy states(channel, &RealtimeChannel::stateChanged);
    await(
        client->auth().signUp(QStringLiteral("next@example.com"), QStringLiteral("correct horse")));
    EXPECT_EQ(states.size(), 0) << "the previous user's channel joined as the next user";
}

class RealtimeSilenceTest : public RealtimeTest
{
protected:
    static constexpr int kSilenceSeconds = 3;
    RealtimeSilenceTest()
    {
        serverOptions.configure = [](ovra::server::ServerOptions& o) {
            o.realtimeSilenceSeconds = kSilenceSeconds;
        };
    }

    /// A socket that joins a channel and then says nothing.
    void openSilentSocket(QWebSocket& socket)
    {
        QUrl url = server->baseUrl();
        url.setScheme(QStringLiteral("ws"));
        url.setPath(QStringLiteral("/realtime/v1/websocket"));
        url.setQuery(QStringLiteral("apikey=") + server->anonKey());
        QObject::connect(&socket, &QWebSocket::connected, [&socket, this] {
            const QJsonObject join{
                {QStringLiteral("topic"), QStringLiteral("realtime:silent")},
                {QStringLiteral("event"), QStringLiteral("phx_join")},
                {QStringLiteral("ref"), QStringLiteral("1")},
                {QStringLiteral("payload"),
                 QJsonObject{{QStringLiteral("access_token"), server->anonKey()}}}};
            socket.sendTextMessage(QString::fromUtf8(QJsonDocument(join).toJson()));
        });
        socket.open(url);
    }
};

// The server closes a realtime socket that falls silent; the app's heartbeats keep its own
// connection, and its channel, through an idle time longer than that.
TEST_F(RealtimeSilenceTest, HeartbeatsKeepTheConnectionThroughALongIdleTime)
{
    ovra::RealtimeClient::Timing timing;
    timing.heartbeatInterval = std::chrono::milliseconds(300);
    client->realtime().setTiming(timing);
    await(channel->subscribe());
    QSignalSpy drops(&client->realtime(), &ovra::RealtimeClient::disconnected);
    QElapsedTimer idle;
    idle.start();
    QWebSocket silent;
    QSignalSpy silentClosed(&silent, &QWebSocket::disconnected);
    openSilentSocket(silent);

    ASSERT_TRUE(QTest::qWaitFor([&] { return silentClosed.size() > 0; }, 20000));
    EXPECT_EQ(silent.closeReason(), QStringLiteral("Heartbeat timeout"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return idle.elapsed() > 2 * kSilenceSeconds * 1000; }, 20000));
    EXPECT_EQ(drops.size(), 0);
    EXPECT_TRUE(client->realtime().isConnected());
    EXPECT_EQ(channel->state(), RealtimeChannel::State::Joined);
    insertAccount(QStringLiteral("T5"));
    ASSERT_TRUE(nextChange(changes).has_value());
}

// A scripted realtime server that answers joins but never a heartbeat.
class SilentHeartbeatServer
{
public:
    SilentHeartbeatServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] {
            QWebSocket* socket = m_server.nextPendingConnection();
            m_sockets.emplace_back(socket);
            ++connections;
            QObject::connect(socket, &QWebSocket::textMessageReceived,
                             [this, socket](const QString& text) { receive(socket, text); });
        });
    }

    QUrl baseUrl() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
    }

    int connections = 0;
    QList<QJsonObject> messages;

private:
    void receive(QWebSocket* socket, const QString& text)
    {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        messages.append(message);
        if (message[QStringLiteral("event")] != QStringLiteral("phx_join"))
            return;
        const QJsonObject reply{{QStringLiteral("topic"), message[QStringLiteral("topic")]},
                                {QStringLiteral("event"), QStringLiteral("phx_reply")},
                                {QStringLiteral("ref"), message[QStringLiteral("ref")]},
                                {QStringLiteral("payload"),
                                 QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                             {QStringLiteral("response"), QJsonObject{}}}}};
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(reply).toJson()));
    }

    QWebSocketServer m_server{QStringLiteral("fake"), QWebSocketServer::NonSecureMode};
    std::vector<std::unique_ptr<QWebSocket>> m_sockets;
};

TEST(RealtimeHeartbeat, AnUnansweredHeartbeatReconnectsAndRejoins)
{
    SilentHeartbeatServer fake;
    ovra::test::BackendKit kit;
    auto client = kit.client(fake.baseUrl(), QStringLiteral("anon-key"));
    ovra::RealtimeClient::Timing timing;
    timing.heartbeatInterval = std::chrono::milliseconds(50);
    timing.reconnectDelay = std::chrono::milliseconds(20);
    client->realtime().setTiming(timing);
    auto* channel = client->channel(QStringLiteral("connected_accounts_changes"));
    channel->onPostgresChanges(QStringLiteral("*"), QStringLiteral("public"),
                               QStringLiteral("connected_accounts"),
                               QStringLiteral("user_id=eq.ABC"));
    await(channel->subscribe());

    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.connections >= 2; }));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return channel->state() == RealtimeChannel::State::Joined; }));
    QList<QJsonObject> joins;
    bool heartbeatSeen = false;
    for (const QJsonObject& m : fake.messages) {
        if (m[QStringLiteral("event")] == QStringLiteral("phx_join"))
            joins.append(m);
        heartbeatSeen |= m[QStringLiteral("event")] == QStringLiteral("heartbeat") &&
                         m[QStringLiteral("topic")] == QStringLiteral("phoenix");
    }
    EXPECT_TRUE(heartbeatSeen);
    ASSERT_GE(joins.size(), 2);
    const QJsonObject payload = joins[1][QStringLiteral("payload")].toObject();
    EXPECT_EQ(joins[1][QStringLiteral("topic")],
              QStringLiteral("realtime:connected_accounts_changes"));
    EXPECT_EQ(payload[QStringLiteral("access_token")], QStringLiteral("anon-key"));
    const QJsonObject binding =
        payload[QStringLiteral("config")][QStringLiteral("postgres_changes")][0].toObject();
    EXPECT_EQ(binding[QStringLiteral("filter")], QStringLiteral("user_id=eq.ABC"));
    EXPECT_EQ(binding[QStringLiteral("table")], QStringLiteral("connected_accounts"));
}

} // namespace
