// What ovra-server keeps answering for signed-in users while anonymous clients push at it:
// per-address and per-e-mail limits, the trusted proxy's forwarded address, recovery codes that
// a flood of requests cannot void, and sign-ins served while sign-ups flood.
#include "RawHttpConnection.h"
#include "ServerFixture.h"
#include "SignUpFlood.h"
#include "UntakenAnswers.h"

#include "AddressBacklog.h"
#include "ConnectionGuard.h"
#include "HeadReader.h"
#include "MailOutbox.h"
#include "PausableSocket.h"
#include "RequestHead.h"
#include "Sqlite.h"
#include "TrustedProxy.h"
#include "WriteBacklog.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <vector>

using ovra::ManualClock;
using ovra::server::BacklogLimits;
using ovra::test::connectTakingNothing;
using ovra::test::RawHttpConnection;
using ovra::test::saveAccount;
using ovra::test::saveLargeAccount;
using ovra::test::serverEnd;
using ovra::test::ServerFixture;
using ovra::test::storeNote;
using ovra::test::userWithLargeAccounts;

namespace {
using Headers = QList<QPair<QByteArray, QByteArray>>;

QJsonDocument body(const QJsonObject& o)
{
    return QJsonDocument(o);
}

QString errorCode(const ServerFixture::Reply& reply)
{
    return reply.object().value("error_code").toString();
}

Headers from(const QByteArray& address)
{
    return {{"X-Forwarded-For", address}};
}

QUrl lastLink(ServerFixture& server)
{
    static const QRegularExpression link(QStringLiteral("(https?://\\S+)"));
    return QUrl(link.match(server.server().outbox().messages().last()).captured(1));
}

QString lastCode(ServerFixture& server)
{
    return QUrlQuery(lastLink(server)).queryItemValue("token");
}

/// Sends `count` requests for the metadata of every connected account at once.
void askFor(RawHttpConnection& client, ServerFixture& server, const QByteArray& token, int count)
{
    QByteArray requests;
    for (int i = 0; i < count; ++i)
        requests += RawHttpConnection::request(
            "GET", "/rest/v1/connected_accounts?select=metadata",
            {{"apikey", server.anonKey().toLatin1()}, {"Authorization", "Bearer " + token}});
    client.write(requests);
}

bool isOpen(const QTcpSocket* end)
{
    return end && end->state() != QAbstractSocket::UnconnectedState;
}

/// Bytes in the kernel's send queue of the server's end `end`: not sent, or not acknowledged.
int queuedInKernel(const QTcpSocket* end)
{
    int queued = 0;
    return end && ::ioctl(int(end->socketDescriptor()), SIOCOUTQ, &queued) == 0 ? queued : -1;
}

/// Whether `client`'s kernel took its connection for reset, whatever `client` left unread.
bool wasReset(RawHttpConnection& client)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    return ::getsockopt(int(client.socket().socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info,
                        &size) == 0 &&
           info.tcpi_state == TCP_CLOSE;
}

/// Whether the address of the server's end `end` is past its budget.
bool addressOver(QTcpSocket* end)
{
    const ovra::server::ConnectionGuard* guard =
        end ? ovra::server::ConnectionGuard::of(end) : nullptr;
    return guard && guard->addressBacklog() && guard->addressBacklog()->over();
}

/// The status of each of the user's connected accounts, in the order of their remote ids, with
/// commas between.
std::string accountStatuses(ServerFixture& server, const QString& token)
{
    QStringList statuses;
    const ServerFixture::Reply reply = server.request(
        "GET", "/rest/v1/connected_accounts?select=status&order=provider_account_id.asc", {},
        token);
    for (const QJsonValue& row : reply.json().array())
        statuses.append(row["status"].toString());
    return statuses.join(',').toStdString();
}

/// What waits in the server for the connections of `address`: written and not yet taken.
qint64 waitingFor(ServerFixture& server, const QHostAddress& address)
{
    qint64 bytes = 0;
    for (const QTcpSocket* s : server.server().findChildren<QTcpSocket*>())
        if (s->peerAddress().isEqual(address, QHostAddress::ConvertV4MappedToIPv4))
            bytes += s->bytesToWrite();
    return bytes;
}
} // namespace

TEST(ServerLimits, AccountRoutesAreLimitedPerAddressAndPerEmailAddress)
{
    ManualClock clock;
    ServerFixture server({.clock = &clock, .configure = [](ovra::server::ServerOptions& o) {
                              o.trustedProxy = QHostAddress::LocalHost;
                          }});
    server.signUp("ada@example.com", "secret-pass");
    struct Case
    {
        const char* route;
        std::function<QJsonObject(int)> body;
    };
    const QList<Case> cases{
        {"signup",
         [](int i) {
             return QJsonObject{{"email", QStringLiteral("u%1@example.com").arg(i)},
                                {"password", "secret-pass"}};
         }},
        {"recover",
         [](int i) {
             return QJsonObject{{"email", QStringLiteral("r%1@x.org").arg(i)}};
         }},
        {"verify",
         [](int i) {
             return QJsonObject{{"type", "recovery"}, {"token", QStringLiteral("guess-%1").arg(i)}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        const QString path = QStringLiteral("/auth/v1/") + c.route;
        for (int i = 0; i < 30; ++i) {
            const auto reply =
                server.request("POST", path, body(c.body(i)), {}, from("203.0.113.1"));
            ASSERT_NE(reply.status, 429) << i;
        }
        const auto refused =
            server.request("POST", path, body(c.body(30)), {}, from("203.0.113.1"));
        EXPECT_EQ(refused.status, 429);
        EXPECT_EQ(errorCode(refused), "over_request_rate_limit");
        EXPECT_NE(server.request("POST", path, body(c.body(31)), {}, from("203.0.113.2")).status,
                  429);
    }
    // The window passes.
    clock.advance(301);
    EXPECT_EQ(server
                  .request("POST", "/auth/v1/recover", body({{"email", "z@x.org"}}), {},
                           from("203.0.113.1"))
                  .status,
              200);

    // One e-mail address from many addresses: five requests of each kind in the window.
    for (const QString route : {"signup", "recover"}) {
        SCOPED_TRACE(route.toStdString());
        const QJsonObject ada{{"email", "Ada@Example.com"}, {"password", "secret-pass"}};
        for (int i = 0; i < 5; ++i)
            EXPECT_NE(server
                          .request("POST", "/auth/v1/" + route, body(ada), {},
                                   from("198.51.100." + QByteArray::number(i)))
                          .status,
                      429);
        const auto refused =
            server.request("POST", "/auth/v1/" + route, body(ada), {}, from("198.51.100.99"));
        EXPECT_EQ(refused.status, 429);
        EXPECT_EQ(errorCode(refused), "over_email_send_rate_limit");
    }
}

// The per-e-mail counters are keyed by what the client sends: only an address that could be
// mailed is kept as a key, whatever its size; any other is refused before it is counted.
TEST(ServerLimits, AnAddressThatCannotBeMailedIsRefusedAndNeverCounted)
{
    ServerFixture server({.configure = [](ovra::server::ServerOptions& o) {
        o.trustedProxy = QHostAddress::LocalHost;
    }});
    const QString longAddress = QString(16 * 1024, 'a') + "@example.com";
    for (const QString route : {"signup", "recover"}) {
        for (const QString& email : {longAddress, QString("no-address")}) {
            SCOPED_TRACE((route + " " + email.left(12)).toStdString());
            // More than the five requests an e-mail address may make, each from its own
            // address.
            for (int i = 0; i < 6; ++i) {
                const auto reply =
                    server.request("POST", "/auth/v1/" + route,
                                   body({{"email", email}, {"password", "secret-pass"}}), {},
                                   from("198.51.100." + QByteArray::number(i)));
                EXPECT_EQ(reply.status, 400) << i;
                EXPECT_EQ(errorCode(reply), "validation_failed") << i;
            }
        }
    }
}

// Each refresh keeps one more token of the session, to tell a leaked one when it comes back.
TEST(ServerLimits, RefreshGrantsAreLimitedPerAddress)
{
    constexpr int kPerWindow = 150;
    ManualClock clock;
    ServerFixture server({.clock = &clock, .configure = [](ovra::server::ServerOptions& o) {
                              o.trustedProxy = QHostAddress::LocalHost;
                          }});
    QString refreshToken =
        server.signUp("ada@example.com", "secret-pass").value("refresh_token").toString();
    const auto refresh = [&](const QByteArray& address) {
        const auto reply =
            server.request("POST", "/auth/v1/token?grant_type=refresh_token",
                           body({{"refresh_token", refreshToken}}), {}, from(address));
        if (reply.status == 200)
            refreshToken = reply.object().value("refresh_token").toString();
        return reply;
    };
    const auto tokensKept = [&] {
        ovra::SqliteStatement count =
            server.server().database().prepare("SELECT COUNT(*) FROM auth_refresh_tokens");
        return count.step() ? count.integer(0) : -1;
    };
    for (int i = 0; i < kPerWindow; ++i)
        ASSERT_EQ(refresh("203.0.113.1").status, 200) << i;
    const qint64 kept = tokensKept();
    const auto refused = refresh("203.0.113.1");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(errorCode(refused), "over_request_rate_limit");
    EXPECT_EQ(tokensKept(), kept);
    EXPECT_EQ(refresh("203.0.113.2").status, 200);
    clock.advance(301);
    EXPECT_EQ(refresh("203.0.113.1").status, 200);
}

// A new password is hashed on the pool sign-ups wait for: one user may not keep it busy.
TEST(ServerLimits, PasswordChangesAreLimitedPerAddress)
{
    ServerFixture server({.configure = [](ovra::server::ServerOptions& o) {
        o.trustedProxy = QHostAddress::LocalHost;
    }});
    const QString token =
        server.signUp("ada@example.com", "secret-pass").value("access_token").toString();
    int changes = 0;
    const auto change = [&](const QByteArray& address) {
        const QJsonObject password{{"password", QStringLiteral("new-pass-%1").arg(++changes)}};
        return server.request("PUT", "/auth/v1/user", body(password), token, from(address));
    };
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(change("203.0.113.1").status, 200) << i;
    const auto refused = change("203.0.113.1");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(errorCode(refused), "over_request_rate_limit");
    EXPECT_EQ(change("203.0.113.2").status, 200);
    // Reading the account is no password change.
    EXPECT_EQ(server.request("GET", "/auth/v1/user", {}, token, from("203.0.113.1")).status, 200);
}

TEST(ServerLimits, AConnectionThatTakesNoAnswersIsDroppedOnceTheyPassTheBound)
{
    constexpr qsizetype kNote = 16 << 10;
    constexpr BacklogLimits kLimits{16 << 10, 64 << 20, std::chrono::seconds(1)};
    ServerFixture server({.configure = [&](ovra::server::ServerOptions& o) {
        o.peerBacklog = kLimits;
        o.maxBodyBytes = 2 * kNote;
    }});
    const QJsonObject session = server.signUp("ada@example.com", "secret-pass");
    const QByteArray token = session.value("access_token").toString().toLatin1();
    ASSERT_EQ(saveLargeAccount(server, session, "T1", kNote), 201);

    // 30 answers of the one row: 480 KiB, well past the bound and what the kernels hold.
    constexpr int kRequests = 30;
    RawHttpConnection client(server.baseUrl());
    ASSERT_TRUE(connectTakingNothing(server, client));
    askFor(client, server, token, kRequests);
    // Past the bound, the server waits for the client to take some, until, having taken
    // nothing for the grace, it is dropped.
    qint64 mostWaiting = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QTcpSocket* end = serverEnd(server, client);
            mostWaiting = std::max(mostWaiting, end ? end->bytesToWrite() : 0);
            return !end;
        },
        30000));
    EXPECT_GT(mostWaiting, kLimits.bound);
    EXPECT_LE(mostWaiting, kLimits.bound + kNote + 1024);

    client.startTaking();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !client.isOpen() || client.answers().size() == kRequests; }, 30000));
    EXPECT_FALSE(client.isOpen());
    EXPECT_LT(client.answers().size(), kRequests);
}

// A client asking for many answers and taking none makes the server hold the bound and one
// answer past it, and no more: nothing more of the connection is read, so no more answers are
// worked out, until the client takes some; then it gets every answer.
TEST(ServerLimits, AClientAskingWithoutTakingHoldsTheServerToTheBoundAndOneAnswer)
{
    constexpr qsizetype kNote = 16 << 10;
    constexpr qint64 kMaxBody = 2 * kNote;
    // A ceiling that two answers held beside the bound would pass.
    constexpr BacklogLimits kLimits{16 << 10, (16 << 10) + 2 * kNote, std::chrono::seconds(600)};
    ServerFixture server({.configure = [&](ovra::server::ServerOptions& o) {
        o.peerBacklog = kLimits;
        o.maxBodyBytes = kMaxBody;
    }});
    const QJsonObject session = server.signUp("ada@example.com", "secret-pass");
    // Stored apart: a write of the row would hold more than this small ceiling leaves a write.
    ASSERT_EQ(saveLargeAccount(server, session, "T1", 0), 201);
    ASSERT_FALSE(storeNote(server, "T1", kNote).isEmpty());

    // 30 answers of the one row: 480 KiB, well past what the kernels hold.
    constexpr int kRequests = 30;
    RawHttpConnection client(server.baseUrl());
    QTcpSocket* end = connectTakingNothing(server, client);
    ASSERT_TRUE(end);
    // One turn of the event loop reads at most a request's head and body of it.
    EXPECT_GT(end->readBufferSize(), 0);
    EXPECT_LE(end->readBufferSize(), ovra::server::HeadReader::kMaxBytes + kMaxBody);
    askFor(client, server, session.value("access_token").toString().toLatin1(), kRequests);

    qint64 mostWaiting = 0;
    const auto waiting = [&] {
        if (QTcpSocket* e = serverEnd(server, client))
            mostWaiting = std::max(mostWaiting, e->bytesToWrite());
        return mostWaiting;
    };
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return waiting() > kLimits.bound || !client.isOpen(); }, 30000));
    client.startTaking();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            waiting();
            return client.answers().size() == kRequests || !client.isOpen();
        },
        30000));
    EXPECT_EQ(client.answers().size(), kRequests);
    EXPECT_TRUE(client.isOpen());
    EXPECT_LE(mostWaiting, kLimits.bound + kNote + 1024);
}

// Two answers asked for at once, each past what the server holds for a connection: a client
// taking them as they come gets both.
TEST(ServerLimits, AClientTakingItsAnswersGetsThemAllHoweverMuchWaitsAtOnce)
{
    constexpr BacklogLimits kLimits{16 << 10, 256 << 10, std::chrono::seconds(10)};
    ServerFixture server(
        {.configure = [&](ovra::server::ServerOptions& o) { o.peerBacklog = kLimits; }});
    constexpr int kRows = 8;
    constexpr qsizetype kNote = 4 << 10;
    static_assert(kRows * kNote > kLimits.bound);
    const QJsonObject session = userWithLargeAccounts(server, kRows, kNote);

    RawHttpConnection client(server.baseUrl());
    ASSERT_TRUE(client.waitForConnected());
    const QByteArray get = RawHttpConnection::request(
        "GET", "/rest/v1/connected_accounts?select=metadata",
        {{"apikey", server.anonKey().toLatin1()},
         {"Authorization", "Bearer " + session.value("access_token").toString().toLatin1()}});
    client.write(get + get);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return client.answers().size() == 2 || !client.isOpen(); }, 30000));
    ASSERT_EQ(client.answers().size(), 2);
    for (const RawHttpConnection::Answer& answer : client.answers()) {
        EXPECT_EQ(answer.status, 200);
        const QJsonArray rows = QJsonDocument::fromJson(answer.body).array();
        ASSERT_EQ(rows.size(), kRows);
        for (const QJsonValue& row : rows)
            EXPECT_EQ(row["metadata"]["note"].toString().size(), kNote);
    }
    EXPECT_TRUE(client.isOpen());
}

// The ceiling bounds answers worked out ahead of a client, not the one it is taking: a client
// asking one thing at a time gets an answer past the ceiling, and one past the bound may be
// followed by an answer that waits, with up to the ceiling waiting beside the bound.
TEST(ServerLimits, AClientTakingItsAnswersIsNotDroppedForOnePastTheCeiling)
{
    constexpr BacklogLimits kLimits{16 << 10, 256 << 10, std::chrono::seconds(10)};
    ServerFixture server(
        {.configure = [&](ovra::server::ServerOptions& o) { o.peerBacklog = kLimits; }});
    // 8 rows of 34 KiB: 272 KiB in all, past the ceiling; one row is past the bound.
    constexpr int kRows = 8;
    constexpr qsizetype kNote = 34 << 10;
    static_assert(kRows * kNote > kLimits.ceiling && kNote > kLimits.bound);
    static_assert((kRows - 1) * kNote + kLimits.bound <= kLimits.ceiling);
    const QJsonObject session = userWithLargeAccounts(server, kRows, kNote);
    const auto get = [&](const QByteArray& limit, const QByteArray& method = "GET") {
        return RawHttpConnection::request(
            method, "/rest/v1/connected_accounts?select=metadata" + limit,
            {{"apikey", server.anonKey().toLatin1()},
             {"Authorization", "Bearer " + session.value("access_token").toString().toLatin1()}});
    };
    const struct
    {
        const char* name;
        QByteArray requests;
        QList<int> rows;
    } cases[] = {
        {"one answer past the ceiling", get(""), {kRows}},
        {"an answer waiting behind one past the bound",
         get("&limit=1") + get("&limit=" + QByteArray::number(kRows - 1)),
         {1, kRows - 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpConnection client(server.baseUrl());
        ASSERT_TRUE(client.waitForConnected());
        client.write(c.requests);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return client.answers().size() == c.rows.size() || !client.isOpen(); }, 30000));
        const QList<RawHttpConnection::Answer> answers = client.answers();
        EXPECT_EQ(answers.size(), c.rows.size());
        for (qsizetype i = 0; i < std::min(answers.size(), c.rows.size()); ++i) {
            EXPECT_EQ(answers[i].status, 200);
            EXPECT_EQ(QJsonDocument::fromJson(answers[i].body).array().size(), c.rows[i]);
        }
        EXPECT_TRUE(client.isOpen());
    }

    // A HEAD answer waiting behind one past the bound holds back its headers alone.
    RawHttpConnection client(server.baseUrl());
    ASSERT_TRUE(client.waitForConnected());
    // Read here rather than parsed as answers: a HEAD answer's length names a body not sent.
    QObject::disconnect(&client.socket(), &QTcpSocket::readyRead, nullptr, nullptr);
    client.write(get("&limit=1") + get("", "HEAD"));
    QByteArray received;
    const auto bothHeads = [&] {
        received += client.socket().readAll();
        return received.count("HTTP/1.1 200") == 2 && received.endsWith("\r\n\r\n");
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return bothHeads() || !client.isOpen(); }, 30000));
    EXPECT_TRUE(bothHeads());
    EXPECT_TRUE(client.isOpen());
}

// Every write is answered, and what one holds is bounded: the rows it touches, as they are held
// once read, when it finds and when it leaves them, and the rows of its answer. One over the
// bound, whichever of those takes it there, is refused with a status that names the bound and
// nothing of it is written. A row of another user is refused before it is counted, so the answer
// tells nothing of its size. Writes of a row at a time, as the app's are, are done whole.
TEST(ServerLimits, AWriteHoldingMoreThanItsBoundIsRefusedWithNothingWritten)
{
    // Half the ceiling bounds a write: 128 KiB.
    constexpr BacklogLimits kLimits{16 << 10, 256 << 10, std::chrono::seconds(10)};
    ServerFixture server(
        {.configure = [&](ovra::server::ServerOptions& o) { o.peerBacklog = kLimits; }});
    const QJsonObject session = server.signUp("ada@example.com", "secret-pass");
    const QString token = session.value("access_token").toString();
    const QJsonValue userId = session.value("user").toObject().value("id");
    // A row with a note of 12 KiB is held in about twice that once read: 12 of them are past the
    // bound as they are found; 3 are within it, but not beside what they become. 2 rows with a
    // note of 24 KiB are within it, but not beside their answer.
    constexpr qsizetype kNote = 12 << 10;
    const QJsonObject note{{"note", QString(kNote, 'a')}};
    const QJsonObject twice{{"note", QString(2 * kNote, 'a')}};
    // Metadata of 1,000 zeros is stored in 2 KB and held in 16 KB or more: 8 such rows are stored
    // in far less than the bound, and an update of them holds more than twice the bound.
    const QJsonArray zeros = QJsonArray::fromVariantList(QVariantList(1000, 0));
    const auto save = [&](const QString& provider, int count, const QJsonValue& metadata) {
        QJsonArray rows;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(saveAccount(server, session, provider, QString::number(i), metadata), 201);
            rows.append(QJsonObject{{"user_id", userId},
                                    {"provider", provider},
                                    {"provider_account_id", QString::number(i)},
                                    {"status", "paused"}});
        }
        return rows;
    };
    const QJsonArray many = save("slack", 12, note);
    const QJsonArray few = save("teams", 3, note);
    save("zoom", 2, twice);
    save("dense", 8, zeros);
    constexpr int kStored = 12 + 3 + 2 + 8;
    QJsonArray fresh;
    for (int i = 0; i < 6; ++i)
        fresh.append(QJsonObject{{"provider", "fresh"},
                                 {"provider_account_id", QString::number(i)},
                                 {"metadata", note}});
    // Rows named by id after the caller's own 3: another user's small row, and one grown in the
    // store far past what any write of it may hold now.
    const QString other =
        server.signUp("bob@example.com", "secret-pass").value("access_token").toString();
    const auto othersRow = [&](const QString& remoteId, qsizetype noteBytes) {
        server.request("POST", "/rest/v1/connected_accounts",
                       body({{"provider", "slack"}, {"provider_account_id", remoteId}}), other);
        const QString id = storeNote(server, remoteId, noteBytes);
        QJsonArray rows;
        for (const QJsonValue& row :
             server
                 .request("GET", "/rest/v1/connected_accounts?select=id&provider=eq.teams", {},
                          token)
                 .json()
                 .array())
            rows.append(row);
        rows.append(QJsonObject{{"id", id}});
        return QJsonDocument(rows);
    };
    const QString path = "/rest/v1/connected_accounts";
    const QString upsertPath = path + "?on_conflict=user_id,provider,provider_account_id";
    const struct
    {
        const char* name;
        QByteArray method;
        QString path;
        QJsonDocument body;
        QByteArray prefer;
        int status = 413;
    } cases[] = {
        {"update asking its rows back", "PATCH", path + "?provider=eq.slack",
         body({{"status", "paused"}}), "return=representation"},
        {"update", "PATCH", path + "?provider=eq.slack", body({{"status", "paused"}}),
         "return=minimal"},
        {"delete", "DELETE", path + "?provider=eq.slack", {}, "return=minimal"},
        {"upsert", "POST", upsertPath, QJsonDocument(many),
         "resolution=merge-duplicates,return=minimal"},
        {"update of dense rows stored within the bound", "PATCH", path + "?provider=eq.dense",
         body({{"status", "paused"}}), "return=minimal"},
        {"update of rows within the bound as found", "PATCH", path + "?provider=eq.teams",
         body({{"status", "paused"}}), "return=minimal"},
        {"upsert of rows within the bound as found", "POST", upsertPath, QJsonDocument(few),
         "resolution=merge-duplicates,return=minimal"},
        {"insert", "POST", path, QJsonDocument(fresh), "return=minimal"},
        {"delete of rows within the bound, asking them back",
         "DELETE",
         path + "?provider=eq.zoom",
         {},
         "return=representation"},
        {"upsert naming another user's small row", "POST", path + "?on_conflict=id",
         othersRow("small", 0), "resolution=ignore-duplicates,return=minimal", 403},
        {"upsert naming another user's large row", "POST", path + "?on_conflict=id",
         othersRow("large", 256 << 10), "resolution=ignore-duplicates,return=minimal", 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ServerFixture::Reply refused =
            server.request(c.method, c.path, c.body, token, {{"Prefer", c.prefer}});
        EXPECT_EQ(refused.status, c.status) << refused.body.left(200).constData();
        if (c.status == 413) {
            EXPECT_EQ(refused.object().value("code").toString().toStdString(), "54000");
            EXPECT_TRUE(refused.object().value("message").toString().contains("128 KiB"))
                << refused.body.left(200).constData();
        }
        EXPECT_EQ(accountStatuses(server, token),
                  QStringList(kStored, "ok").join(',').toStdString());
    }

    const QString first =
        server
            .request("GET", path + "?select=id&provider=eq.slack&provider_account_id=eq.0", {},
                     token)
            .json()
            .array()
            .first()["id"]
            .toString();
    const ServerFixture::Reply one =
        server.request("PATCH", path + "?id=eq." + first, body({{"status", "paused"}}), token,
                       {{"Prefer", "return=representation"}});
    ASSERT_EQ(one.status, 200) << one.body.left(200).constData();
    ASSERT_EQ(one.json().array().size(), 1);
    EXPECT_EQ(one.json().array().first()["status"].toString(), "paused");
    EXPECT_EQ(server
                  .request("DELETE", path + "?id=eq." + first, {}, token,
                           {{"Prefer", "return=representation"}})
                  .status,
              200);
    EXPECT_EQ(
        server.request("DELETE", path + "?provider=eq.dense&provider_account_id=eq.0", {}, token)
            .status,
        204);
    EXPECT_EQ(accountStatuses(server, token),
              QStringList(kStored - 2, "ok").join(',').toStdString());
}

// However many connections one address opens, what waits for them all is held to one budget:
// past it none of them is read, so no more answers are worked out, and an answer is made as its
// client takes it. Another address is answered meanwhile, and each answer comes whole once the
// clients take them.
TEST(ServerLimits, WhatWaitsForOneAddressIsHeldToItsBudgetHoweverManyConnectionsItOpens)
{
    constexpr qsizetype kNote = 16 << 10;
    constexpr int kRows = 32;
    constexpr int kConnections = 8;
    constexpr qint64 kBudget = 128 << 10;
    ServerFixture server({.configure = [&](ovra::server::ServerOptions& o) {
        o.peerBacklog = {16 << 10, 64 << 20, std::chrono::seconds(600), kBudget};
        o.maxBodyBytes = 2 * kNote;
    }});
    const QJsonObject session = userWithLargeAccounts(server, kRows, kNote);
    const QByteArray token = session.value("access_token").toString().toLatin1();

    // Each asks for all the rows, 512 KiB, and takes nothing.
    std::vector<std::unique_ptr<RawHttpConnection>> clients;
    for (int i = 0; i < kConnections; ++i) {
        clients.push_back(std::make_unique<RawHttpConnection>(server.baseUrl()));
        ASSERT_TRUE(connectTakingNothing(server, *clients.back()));
        askFor(*clients.back(), server, token, 1);
    }
    qint64 mostWaiting = 0;
    const auto waiting = [&] {
        mostWaiting = std::max(mostWaiting, waitingFor(server, QHostAddress::LocalHost));
        return mostWaiting;
    };
    // The budget, a piece of an answer past it (a row more than 64 KiB) and its head.
    constexpr qint64 kMostHeld = kBudget + (64 << 10) + kNote + 1024;
    // However slowly the server comes to it, the address passes its budget; from then on it
    // stays held there.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            waiting();
            return addressOver(serverEnd(server, *clients.front()));
        },
        30000));
    EXPECT_FALSE(QTest::qWaitFor([&] { return waiting() > kMostHeld; }, 3000));

    RawHttpConnection other(server.baseUrl(), QHostAddress("127.0.0.2"));
    askFor(other, server, token, 1);
    ASSERT_TRUE(other.waitForAnswers(1));
    EXPECT_EQ(QJsonDocument::fromJson(other.answers().first().body).array().size(), kRows);

    for (auto& client : clients)
        client->startTaking();
    const auto allAnswered = [&] {
        waiting();
        return std::all_of(clients.begin(), clients.end(),
                           [](const auto& c) { return !c->isOpen() || !c->answers().isEmpty(); });
    };
    ASSERT_TRUE(QTest::qWaitFor(allAnswered, 60000));
    for (auto& client : clients) {
        ASSERT_EQ(client->answers().size(), 1);
        EXPECT_EQ(client->answers().first().status, 200);
        EXPECT_EQ(QJsonDocument::fromJson(client->answers().first().body).array().size(), kRows);
        EXPECT_TRUE(client->isOpen());
    }
    EXPECT_LE(mostWaiting, kMostHeld);
}

// Answers held back behind a request still being worked out count against the address: past its
// budget nothing more of the connection is read, so no more answers are worked out ahead of the
// client until the slow one is done; then it gets them all.
TEST(ServerLimits, AnswersHeldBackBehindASlowRequestCountAgainstTheAddress)
{
    constexpr qsizetype kNote = 16 << 10;
    constexpr int kPosts = 24;
    constexpr qint64 kBudget = 128 << 10;
    // The AI service answers once the test lets it.
    QTcpServer ai;
    ASSERT_TRUE(ai.listen(QHostAddress::LocalHost));
    QPointer<QTcpSocket> asked;
    QObject::connect(&ai, &QTcpServer::newConnection, [&] { asked = ai.nextPendingConnection(); });
    ServerFixture server(
        {.aiEndpoint = QUrl(QStringLiteral("http://127.0.0.1:%1/chat").arg(ai.serverPort())),
         .aiKey = "sk-server-side",
         .configure = [&](ovra::server::ServerOptions& o) {
             o.peerBacklog = BacklogLimits{.addressBudget = kBudget};
         }});
    const QJsonObject session = server.signUp("ada@example.com", "secret-pass");
    const QByteArray token = session.value("access_token").toString().toLatin1();
    const QJsonValue userId = session.value("user").toObject().value("id");
    const auto rows = [&] {
        ovra::SqliteStatement count =
            server.server().database().prepare("SELECT COUNT(*) FROM connected_accounts");
        return count.step() ? count.integer(0) : -1;
    };

    QByteArray requests = RawHttpConnection::request(
        "POST", "/functions/v1/ai-proxy/chat",
        {{"Authorization", "Bearer " + server.anonKey().toLatin1()},
         {"x-user-token", token},
         {"Content-Type", "application/json"}},
        R"({"model":"gpt-4o-mini","messages":[{"role":"user","content":"hi"}]})");
    for (int i = 0; i < kPosts; ++i)
        requests += RawHttpConnection::request(
            "POST", "/rest/v1/connected_accounts",
            {{"apikey", server.anonKey().toLatin1()},
             {"Authorization", "Bearer " + token},
             {"Content-Type", "application/json"},
             {"Prefer", "return=representation"}},
            QJsonDocument(QJsonObject{{"user_id", userId},
                                      {"provider", "slack"},
                                      {"provider_account_id", QString::number(i)},
                                      {"metadata", QJsonObject{{"note", QString(kNote, 'a')}}}})
                .toJson(QJsonDocument::Compact));
    RawHttpConnection client(server.baseUrl());
    client.write(requests);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked && asked->bytesAvailable() > 0; }));
    // Each answer holds its row: the budget's worth of them, and one past it, are worked out.
    constexpr qint64 kMostWorkedOut = kBudget / kNote + 2;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rows() == kPosts || addressOver(serverEnd(server, client)); }));
    EXPECT_LE(rows(), kMostWorkedOut);
    EXPECT_FALSE(QTest::qWaitFor([&] { return rows() > kMostWorkedOut; }, 2000)) << rows();

    const QByteArray answer = R"({"choices":[]})";
    asked->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                 QByteArray::number(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !client.isOpen() || client.answers().size() == kPosts + 1; }, 60000));
    const QList<RawHttpConnection::Answer> answers = client.answers();
    ASSERT_EQ(answers.size(), kPosts + 1);
    EXPECT_EQ(answers.first().status, 200);
    for (qsizetype i = 1; i < answers.size(); ++i)
        EXPECT_EQ(answers[i].status, 201) << i;
    EXPECT_EQ(rows(), kPosts);
    EXPECT_TRUE(client.isOpen());
}

// An answer after which its connection closes waits like any other until its client takes it:
// it counts against the address's budget, and a client taking none of it is dropped within the
// grace, whether it asked with Connection: close or over HTTP/1.0. The budget is given back
// once they are gone.
TEST(ServerLimits, ClosingConnectionsThatTakeNothingStayWithinTheBudgetAndAreDroppedInTheGrace)
{
    constexpr qsizetype kNote = 512 << 10;
    constexpr int kConnections = 6;
    constexpr qint64 kBudget = 1 << 20;
    constexpr BacklogLimits kLimits{64 << 10, 64 << 20, std::chrono::seconds(4), kBudget};
    ServerFixture server(
        {.configure = [&](ovra::server::ServerOptions& o) { o.peerBacklog = kLimits; }});
    const QJsonObject session = server.signUp("ada@example.com", "secret-pass");
    const QByteArray token = session.value("access_token").toString().toLatin1();
    const QJsonValue userId = session.value("user").toObject().value("id");
    // Stores a row and asks for it back: a whole answer of half a MiB.
    const auto store = [&](const QString& remoteId, const QByteArray& version,
                           const QList<QPair<QByteArray, QByteArray>>& headers) {
        QList<QPair<QByteArray, QByteArray>> all{{"apikey", server.anonKey().toLatin1()},
                                                 {"Authorization", "Bearer " + token},
                                                 {"Content-Type", "application/json"},
                                                 {"Prefer", "return=representation"}};
        all += headers;
        QByteArray request = RawHttpConnection::request(
            "POST", "/rest/v1/connected_accounts", all,
            QJsonDocument(QJsonObject{{"user_id", userId},
                                      {"provider", "slack"},
                                      {"provider_account_id", remoteId},
                                      {"metadata", QJsonObject{{"note", QString(kNote, 'a')}}}})
                .toJson(QJsonDocument::Compact));
        return request.replace(" HTTP/1.1\r\n", " " + version + "\r\n");
    };
    const struct
    {
        const char* name;
        QByteArray version;
        QList<QPair<QByteArray, QByteArray>> headers;
    } cases[] = {
        {"Connection: close", "HTTP/1.1", {{"Connection", "close"}}},
        {"HTTP/1.0", "HTTP/1.0", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<RawHttpConnection>> clients;
        std::vector<QPointer<QTcpSocket>> ends;
        for (int i = 0; i < kConnections; ++i) {
            clients.push_back(std::make_unique<RawHttpConnection>(server.baseUrl()));
            ends.emplace_back(connectTakingNothing(server, *clients.back()));
            ASSERT_TRUE(ends.back());
        }
        for (int i = 0; i < kConnections; ++i)
            clients[i]->write(store(c.name + QString::number(i), c.version, c.headers));
        // When each first had something waiting, and when it was gone.
        QElapsedTimer clock;
        clock.start();
        std::vector<qint64> waitingSince(kConnections, -1);
        std::vector<qint64> goneAt(kConnections, -1);
        qint64 mostWaiting = 0;
        const auto allGone = [&] {
            mostWaiting = std::max(mostWaiting, waitingFor(server, QHostAddress::LocalHost));
            for (int i = 0; i < kConnections; ++i) {
                if (isOpen(ends[i]) && ends[i]->bytesToWrite() > 0 && waitingSince[i] < 0)
                    waitingSince[i] = clock.elapsed();
                if (!isOpen(ends[i]) && goneAt[i] < 0)
                    goneAt[i] = clock.elapsed();
            }
            return std::ranges::all_of(goneAt, [](qint64 at) { return at >= 0; });
        };
        EXPECT_TRUE(QTest::qWaitFor(allGone, 20000));
        EXPECT_LE(mostWaiting, kBudget + kNote + (64 << 10));
        for (int i = 0; i < kConnections; ++i) {
            EXPECT_GE(waitingSince[i], 0) << i;
            EXPECT_GE(goneAt[i], 0) << i;
            EXPECT_LT(goneAt[i] - waitingSince[i], (kLimits.grace * 3 / 2).count()) << i;
        }
    }
    EXPECT_EQ(server
                  .request("GET", "/rest/v1/connected_accounts?select=id", {},
                           session.value("access_token").toString())
                  .status,
              200);
}

// A whole answer goes to the server's kernel at once when it has room for it: what a client has
// not taken counts against its address there too. Clients of one address each leaving an answer
// there untaken take it past its budget between them, and are dropped within the grace, whether
// their connections are kept alive or close after the answer; what waits for the address stays
// within the budget and one answer, and its next request is answered.
TEST(ServerLimits, AnswersWaitingInTheServersKernelCountAgainstTheAddress)
{
    constexpr qsizetype kNote = 512 << 10;
    constexpr int kConnections = 6;
    constexpr qint64 kBudget = 1 << 20;
    constexpr BacklogLimits kLimits{4 << 20, 64 << 20, std::chrono::seconds(4), kBudget};
    ServerFixture server(
        {.configure = [&](ovra::server::ServerOptions& o) { o.peerBacklog = kLimits; }});
    const QJsonObject session = userWithLargeAccounts(server, 1, kNote);
    const Headers headers{
        {"apikey", server.anonKey().toLatin1()},
        {"Authorization", "Bearer " + session.value("access_token").toString().toLatin1()}};
    const struct
    {
        const char* name;
        QHostAddress from;
        Headers headers;
    } cases[] = {
        {"kept alive", QHostAddress("127.0.0.2"), {}},
        {"Connection: close", QHostAddress("127.0.0.3"), {{"Connection", "close"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<RawHttpConnection>> clients;
        std::vector<QPointer<QTcpSocket>> ends;
        for (int i = 0; i < kConnections; ++i) {
            clients.push_back(std::make_unique<RawHttpConnection>(server.baseUrl(), c.from));
            ends.emplace_back(connectTakingNothing(server, *clients.back()));
            ASSERT_TRUE(ends.back());
            // Room in the server's kernel for a whole answer: none of it waits in the server.
            ends.back()->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 1 << 20);
        }
        // Each asks for the row back: an answer of half a MiB.
        const QByteArray patch = RawHttpConnection::request(
            "PATCH", "/rest/v1/connected_accounts?provider=eq.slack",
            headers + c.headers +
                Headers{{"Content-Type", "application/json"}, {"Prefer", "return=representation"}},
            R"({"status":"paused"})");
        for (auto& client : clients)
            client->write(patch);
        // When each first had something untaken, and when it was gone.
        QElapsedTimer clock;
        clock.start();
        std::vector<qint64> answeredAt(kConnections, -1);
        std::vector<qint64> goneAt(kConnections, -1);
        qint64 mostUntaken = 0;
        const auto settled = [&] {
            qint64 untaken = 0;
            for (int i = 0; i < kConnections; ++i) {
                // One being dropped is reset at the event loop's next turn.
                const auto* backlog =
                    ends[i] ? ends[i]->findChild<ovra::server::WriteBacklog*>() : nullptr;
                if (isOpen(ends[i]) && backlog && !backlog->dropped()) {
                    const qint64 bytes =
                        ends[i]->bytesToWrite() + std::max(queuedInKernel(ends[i]), 0);
                    untaken += bytes;
                    if (bytes > 0 && answeredAt[i] < 0)
                        answeredAt[i] = clock.elapsed();
                } else if (goneAt[i] < 0) {
                    goneAt[i] = clock.elapsed();
                }
            }
            mostUntaken = std::max(mostUntaken, untaken);
            return untaken <= kBudget &&
                   std::ranges::all_of(answeredAt, [](qint64 at) { return at >= 0; });
        };
        EXPECT_TRUE(QTest::qWaitFor(settled, 30000)) << mostUntaken;
        EXPECT_LE(mostUntaken, kBudget + kNote + (64 << 10));
        EXPECT_TRUE(std::ranges::any_of(goneAt, [](qint64 at) { return at >= 0; }));
        for (int i = 0; i < kConnections; ++i) {
            if (goneAt[i] >= 0) {
                EXPECT_LT(goneAt[i] - answeredAt[i], (kLimits.grace * 3 / 2).count()) << i;
            }
        }

        RawHttpConnection next(server.baseUrl(), c.from);
        next.write(RawHttpConnection::request(
            "GET", "/rest/v1/connected_accounts?select=id&provider=eq.slack", headers));
        ASSERT_TRUE(next.waitForAnswers(1, 10000));
        EXPECT_EQ(next.answers().first().status, 200);
    }
}

// A connection closing once its client takes the answer reads nothing more, so its client's reset
// shows only in the kernel: it is closed at once, whatever the client sent after its request,
// and its place among its address's connections is free again long before the idle limit.
TEST(ServerLimits, AClosingConnectionWhoseClientResetsIsClosedAtOnce)
{
    constexpr qsizetype kNote = 256 << 10;
    ServerFixture server;
    const QJsonObject session = server.signUp("ada@example.com", "secret-pass");
    const QByteArray token = session.value("access_token").toString().toLatin1();
    ASSERT_EQ(saveLargeAccount(server, session, "T1", kNote), 201);
    Headers headers{{"apikey", server.anonKey().toLatin1()},
                    {"Authorization", "Bearer " + token},
                    {"Content-Type", "application/json"},
                    {"Connection", "close"}};
    const struct
    {
        const char* name;
        QByteArray request;
    } cases[] = {
        {"a whole answer",
         RawHttpConnection::request("PATCH", "/rest/v1/connected_accounts?provider=eq.slack",
                                    headers + Headers{{"Prefer", "return=representation"}},
                                    R"({"status":"paused"})")},
        {"an answer made as it is taken",
         RawHttpConnection::request("GET", "/rest/v1/connected_accounts?select=metadata", headers)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpConnection client(server.baseUrl());
        const QPointer<QTcpSocket> end = connectTakingNothing(server, client);
        ASSERT_TRUE(end);
        // Room in the server's kernel for what the client's does not take: nothing waits in the
        // server, whose writes would see the reset.
        end->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 1 << 20);
        client.write(c.request);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !isOpen(end) || (end->bytesToWrite() == 0 && queuedInKernel(end) > 0); }));
        ASSERT_TRUE(isOpen(end));
        client.write("GET / HTTP/1.1\r\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.socket().bytesToWrite() == 0; }));
        // With what it was sent unread, the client's close resets the connection.
        client.socket().abort();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !isOpen(end); }, 5000));
    }
}

// An answer made as its client takes it has no length ahead: it goes in chunks to a client that
// takes them (HTTP/1.1), and to one that does not (HTTP/1.0) it ends with the connection. A HEAD
// answer says how its GET would be sent.
TEST(ServerLimits, AnAnswerMadeAsItsClientTakesItIsSentInChunksOrEndsWithTheConnection)
{
    constexpr qsizetype kNote = 16 << 10;
    constexpr int kRows = 8;
    ServerFixture server;
    const QJsonObject session = userWithLargeAccounts(server, kRows, kNote);
    const QByteArray token = session.value("access_token").toString().toLatin1();
    const auto asked = [&](const QByteArray& method, const QByteArray& version) {
        QByteArray request =
            RawHttpConnection::request(method, "/rest/v1/connected_accounts?select=metadata",
                                       {{"apikey", server.anonKey().toLatin1()},
                                        {"Authorization", "Bearer " + token},
                                        {"Connection", "keep-alive"}});
        return request.replace("HTTP/1.1", version);
    };
    const struct
    {
        const char* name;
        QByteArray request;
        /// The head names this, and no Content-Length.
        QByteArray framing;
        bool body;
        bool kept;
    } cases[] = {
        {"HTTP/1.1", asked("GET", "HTTP/1.1"), "Transfer-Encoding: chunked", true, true},
        {"HTTP/1.0", asked("GET", "HTTP/1.0"), "Connection: close", true, false},
        {"HEAD", asked("HEAD", "HTTP/1.1"), "Transfer-Encoding: chunked", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpConnection client(server.baseUrl());
        ASSERT_TRUE(client.waitForConnected());
        // Read here: a body without a length is read to the close.
        QObject::disconnect(&client.socket(), &QTcpSocket::readyRead, nullptr, nullptr);
        client.write(c.request);
        QByteArray received;
        const auto headEnd = [&] {
            received += client.socket().readAll();
            return received.indexOf("\r\n\r\n");
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return headEnd() >= 0 || !client.isOpen(); }));
        const QByteArray head = received.left(headEnd());
        EXPECT_TRUE(head.startsWith("HTTP/1.1 200")) << head.constData();
        EXPECT_TRUE(head.contains(c.framing)) << head.constData();
        EXPECT_FALSE(head.toLower().contains("content-length")) << head.constData();
        if (c.kept) {
            // Once it is whole, the next answer comes on the same connection.
            client.write(asked("GET", "HTTP/1.1"));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    received += client.socket().readAll();
                    return received.count("HTTP/1.1 200") == 2 && received.endsWith("0\r\n\r\n");
                },
                30000));
            EXPECT_TRUE(client.isOpen());
        } else {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    received += client.socket().readAll();
                    return !client.isOpen();
                },
                30000));
            received += client.socket().readAll();
        }
        QByteArray body = received.mid(headEnd() + 4);
        if (c.kept)
            body = body.left(body.indexOf("HTTP/1.1 200"));
        if (!c.body) {
            EXPECT_TRUE(body.isEmpty());
            continue;
        }
        if (c.framing.contains("chunked"))
            body = RawHttpConnection::unchunked(body).value_or(QByteArray());
        EXPECT_EQ(QJsonDocument::fromJson(body).array().size(), kRows);
    }
}

// A client taking nothing is dropped a grace after more than the bound waits for it, whatever
// the kernels took in the first moments after the answer was written; one taking its answers
// slowly is kept however many graces that takes.
TEST(ServerLimits, AClientTakingNothingIsDroppedWithinItsGraceAndASlowOneIsKept)
{
    constexpr qsizetype kNote = 16 << 10;
    constexpr int kRows = 32;
    constexpr BacklogLimits kLimits{16 << 10, 64 << 20, std::chrono::seconds(4)};
    ServerFixture server({.configure = [&](ovra::server::ServerOptions& o) {
        o.peerBacklog = kLimits;
        o.maxBodyBytes = 2 * kNote;
    }});
    const QJsonObject session = userWithLargeAccounts(server, kRows, kNote);
    const QByteArray token = session.value("access_token").toString().toLatin1();

    // Each asks for all the rows, 512 KiB; the slow one takes 10 KiB a tenth of a second, over
    // five seconds in all. They come from two addresses, each with a budget of its own.
    RawHttpConnection idle(server.baseUrl());
    RawHttpConnection slow(server.baseUrl(), QHostAddress("127.0.0.2"));
    QTcpSocket* idleEnd = connectTakingNothing(server, idle);
    ASSERT_TRUE(idleEnd);
    ASSERT_TRUE(connectTakingNothing(server, slow));
    QTimer slowly;
    QObject::connect(&slowly, &QTimer::timeout, [&] { slow.take(10 << 10); });
    slowly.start(100);
    askFor(slow, server, token, 1);
    askFor(idle, server, token, 1);

    const QPointer<QTcpSocket> watched = idleEnd;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watched || watched->bytesToWrite() > kLimits.bound; },
                                10000));
    QElapsedTimer sinceFull;
    sinceFull.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watched; }, 30000));
    const auto dropped = std::chrono::milliseconds(sinceFull.elapsed());
    EXPECT_LT(dropped, kLimits.grace * 3 / 2) << dropped.count() << " ms";

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !slow.isOpen() || !slow.answers().isEmpty(); }, 60000));
    ASSERT_EQ(slow.answers().size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(slow.answers().first().body).array().size(), kRows);
    EXPECT_TRUE(slow.isOpen());
}

// A client's grace runs from when it is held with something it has not taken, wherever that
// waits: in the server, or in the kernels alone. It begins again only when that client takes
// some, not each time its address dips back under its budget as another of its clients takes
// theirs: one taking nothing is dropped (reset) within its grace while a slow one beside it is
// kept.
TEST(ServerLimits, AClientsGraceRunsFromWhatItHasNotTakenWhateverTheOthersOfItsAddressTake)
{
    constexpr qsizetype kNote = 64 << 10;
    constexpr int kRows = 32;
    constexpr qint64 kBudget = 256 << 10;
    constexpr BacklogLimits kLimits{1 << 20, 64 << 20, std::chrono::seconds(4), kBudget};
    ServerFixture server(
        {.configure = [&](ovra::server::ServerOptions& o) { o.peerBacklog = kLimits; }});
    const QJsonObject session = userWithLargeAccounts(server, kRows, kNote);
    const QByteArray token = session.value("access_token").toString().toLatin1();
    const auto get = [&](int limit) {
        return RawHttpConnection::request(
            "GET", "/rest/v1/connected_accounts?select=metadata&limit=" + QByteArray::number(limit),
            {{"apikey", server.anonKey().toLatin1()}, {"Authorization", "Bearer " + token}});
    };
    const struct
    {
        const char* name;
        int rows;
        /// The server's kernel holds this much for the idle client, besides what its own holds.
        int sendBuffer;
        bool inServer;
    } cases[] = {
        {"what it was sent waiting in the server", 4, 4096, true},
        {"what it was sent waiting in the kernels alone", 8, 512 << 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpConnection idle(server.baseUrl());
        const QPointer<QTcpSocket> idleEnd = connectTakingNothing(server, idle);
        ASSERT_TRUE(idleEnd);
        idleEnd->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, c.sendBuffer);
        idle.write(get(c.rows));
        // Less than the budget waits for it, so only the slow client's answer takes the address
        // past its budget.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return idleEnd && queuedInKernel(idleEnd) > 0 &&
                   (c.inServer ? idleEnd->bytesToWrite() > 0 : idleEnd->bytesToWrite() == 0);
        }));
        ASSERT_LT(idleEnd->bytesToWrite(), kBudget);

        // The slow one asks for all the rows, 2 MiB, and takes 10 KiB a tenth of a second.
        RawHttpConnection slow(server.baseUrl());
        ASSERT_TRUE(connectTakingNothing(server, slow));
        QTimer slowly;
        QObject::connect(&slowly, &QTimer::timeout, [&] { slow.take(10 << 10); });
        slowly.start(100);
        slow.write(get(kRows));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !isOpen(idleEnd) || addressOver(idleEnd); }));
        QElapsedTimer sinceOver;
        sinceOver.start();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !isOpen(idleEnd); }, int((kLimits.grace * 3).count())));
        EXPECT_LT(sinceOver.elapsed(), (kLimits.grace * 3 / 2).count());
        // Dropped with what the server's kernel held for it: the client learns at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return wasReset(idle); }));

        EXPECT_TRUE(slow.isOpen());
        slowly.stop();
        slow.startTaking();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !slow.isOpen() || !slow.answers().isEmpty(); }, 30000));
        ASSERT_EQ(slow.answers().size(), 1);
        EXPECT_EQ(QJsonDocument::fromJson(slow.answers().first().body).array().size(), kRows);
        EXPECT_TRUE(slow.isOpen());
    }
}

// A peer is dropped for what it was sent before its grace's second half and has not taken since,
// not for what reached it in that half: one that took all it was sent, with a message still in
// flight when its grace ends, is given a grace anew. Its end is one of a Unix socket pair, whose
// kernel counts as unacknowledged what the client has not read: the test says what is taken, and
// when.
TEST(ServerLimits, APeerIsDroppedOnlyForWhatItLeftUntakenFromBeforeItsGracesSecondHalf)
{
    constexpr std::chrono::milliseconds kGrace{2000};
    constexpr qint64 kBudget = 1 << 10;
    const struct
    {
        const char* name;
        bool takesFirst;
        bool dropped;
    } cases[] = {
        {"took what it was sent, a message in flight at the grace's end", true, false},
        {"left what it was sent untaken", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        const std::unique_ptr<int, void (*)(int*)> client(&ends[1], [](int* fd) { ::close(*fd); });
        ovra::server::PausableSocket peer;
        ASSERT_TRUE(peer.setSocketDescriptor(ends[0]));
        const auto address = std::make_shared<ovra::server::AddressBacklog>(kBudget);
        ovra::server::WriteBacklog* backlog = ovra::server::WriteBacklog::watch(
            &peer, &peer, BacklogLimits{64 << 10, 64 << 20, kGrace, kBudget});
        backlog->chargeTo(address);
        // Another peer of the address holds it past its budget: this one is held throughout.
        address->add(2 * kBudget);
        const auto send = [&](qsizetype bytes) {
            peer.write(QByteArray(bytes, 'm'));
            backlog->wrote();
        };
        const auto take = [&](qsizetype bytes) {
            return QTest::qWaitFor([&] {
                char buffer[4096];
                const ssize_t read = ::recv(*client, buffer, sizeof buffer, MSG_DONTWAIT);
                bytes -= std::max<ssize_t>(read, 0);
                return bytes <= 0;
            });
        };
        QElapsedTimer sinceSent;
        const auto waitUntil = [&](double graces) {
            QTest::qWait(int(std::max<qint64>(0, qint64(graces * double(kGrace.count())) -
                                                     sinceSent.elapsed())));
        };

        sinceSent.start();
        send(1024);
        if (c.takesFirst) {
            ASSERT_TRUE(take(1024));
        }
        waitUntil(0.75);
        send(64);
        waitUntil(1.25);
        EXPECT_EQ(backlog->dropped(), c.dropped);
        if (c.dropped)
            continue;
        // Taking it then keeps it through the grace begun at the first one's end.
        ASSERT_TRUE(take(64));
        waitUntil(2.5);
        EXPECT_FALSE(backlog->dropped());
        EXPECT_EQ(peer.state(), QAbstractSocket::ConnectedState);
    }
}

// While the server holds a connection's reading for its client to take answers, the request
// deadlines wait too: they measure the client's slowness, not the server's pause. A request sent
// in two parts behind an answer taken slowly is answered.
TEST(ServerLimits, ARequestSentInPartsWhileTheClientTakesAnAnswerSlowlyIsNotCutOff)
{
    constexpr qsizetype kNote = 16 << 10;
    constexpr int kRows = 16;
    ServerFixture server({.configure = [&](ovra::server::ServerOptions& o) {
        o.peerBacklog = {16 << 10, 64 << 20, std::chrono::seconds(600)};
        o.maxBodyBytes = 2 * kNote;
        o.headDeadlineSeconds = 1;
    }});
    const QJsonObject session = userWithLargeAccounts(server, kRows, kNote);
    const QByteArray token = session.value("access_token").toString().toLatin1();
    const QByteArray get = RawHttpConnection::request(
        "GET", "/rest/v1/connected_accounts?select=metadata",
        {{"apikey", server.anonKey().toLatin1()}, {"Authorization", "Bearer " + token}});

    // The first answer, 256 KiB taken at 100 KiB a second, outlasts the head deadline.
    RawHttpConnection client(server.baseUrl());
    ASSERT_TRUE(connectTakingNothing(server, client));
    QTimer slowly;
    QObject::connect(&slowly, &QTimer::timeout, [&] { client.take(10 << 10); });
    slowly.start(100);
    const qsizetype half = get.size() / 2;
    client.write(get + get.left(half));
    QTimer::singleShot(500, [&] { client.write(get.mid(half)); });
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !client.isOpen() || client.answers().size() == 2; }, 60000));
    // What came before a close.
    client.startTaking();
    const QList<RawHttpConnection::Answer> answers = client.answers();
    ASSERT_EQ(answers.size(), 2) << (answers.isEmpty() ? 0 : answers.last().status);
    for (const RawHttpConnection::Answer& answer : answers) {
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(QJsonDocument::fromJson(answer.body).array().size(), kRows);
    }
    EXPECT_TRUE(client.isOpen());
}

TEST(ServerLimits, TheRecoveryPageIsLimitedPerAddress)
{
    ManualClock clock;
    ServerFixture server({.clock = &clock, .configure = [](ovra::server::ServerOptions& o) {
                              o.trustedProxy = QHostAddress::LocalHost;
                              o.accountRequestsPerWindow = 5;
                          }});
    server.signUp("ada@example.com", "secret-pass");
    ASSERT_EQ(
        server.request("POST", "/auth/v1/recover", body({{"email", "ada@example.com"}})).status,
        200);
    const QUrl link = lastLink(server);
    ASSERT_TRUE(link.isValid());
    const auto visit = [&](const QByteArray& method, const QByteArray& address) {
        const Headers browser{{"apikey", ""},
                              {"Authorization", ""},
                              {"Content-Type", "application/x-www-form-urlencoded"},
                              {"X-Forwarded-For", address}};
        return method == "GET"
                   ? server.requestText(method, link.path() + '?' + link.query(QUrl::FullyEncoded),
                                        {}, {}, browser)
                   : server.requestText(method, link.path(),
                                        "password=new-secret&confirm=new-secret", {}, browser);
    };
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(visit("GET", "203.0.113.1").status, 200) << i;
    const auto refused = visit("GET", "203.0.113.1");
    EXPECT_EQ(refused.status, 429);
    EXPECT_TRUE(refused.body.contains("Too many")) << refused.body.constData();
    EXPECT_EQ(visit("POST", "203.0.113.1").status, 429);
    EXPECT_EQ(visit("GET", "203.0.113.2").status, 200);
    clock.advance(301);
    EXPECT_EQ(visit("GET", "203.0.113.1").status, 200);
}

TEST(ServerLimits, TheForwardedAddressCountsOnlyFromTheTrustedProxy)
{
    struct Case
    {
        const char* name;
        QHostAddress proxy;
        /// Forwarded header of attempt i.
        std::function<QByteArray(int)> forwarded;
        bool limited;
    };
    const auto rotating = [](int i) { return "203.0.113." + QByteArray::number(i); };
    const QList<Case> cases{
        {"no proxy trusted", {}, rotating, true},
        {"another address trusted", QHostAddress("10.0.0.7"), rotating, true},
        {"this peer trusted", QHostAddress::LocalHost, rotating, false},
        {"client's own entries ignored", QHostAddress::LocalHost,
         [&](int i) { return rotating(i) + ", 198.51.100.1"; }, true},
        {"malformed entry is the peer", QHostAddress::LocalHost,
         [](int i) { return "unknown-" + QByteArray::number(i); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerFixture server({.configure = [&](ovra::server::ServerOptions& o) {
            o.trustedProxy = c.proxy;
            o.signInAttemptsPerWindow = 3;
        }});
        int refused = 0;
        for (int i = 0; i < 4; ++i)
            refused += server
                           .request("POST", "/auth/v1/token?grant_type=password",
                                    body({{"email", "ada@example.com"}, {"password", "nope"}}), {},
                                    from(c.forwarded(i)))
                           .status == 429;
        EXPECT_EQ(refused, c.limited ? 1 : 0);
    }
}

TEST(ServerLimits, BehindTheTrustedProxyTheLastForwardedLineCounts)
{
    ServerFixture server({.configure = [](ovra::server::ServerOptions& o) {
        o.trustedProxy = QHostAddress::LocalHost;
        o.signInAttemptsPerWindow = 3;
    }});
    // The client's own line first, the line the proxy appended after it.
    const auto signIn = [&](const QByteArray& claimed, const QByteArray& seen) {
        RawHttpConnection connection(server.baseUrl());
        connection.write(
            RawHttpConnection::request("POST", "/auth/v1/token?grant_type=password",
                                       {{"apikey", server.anonKey().toUtf8()},
                                        {"Content-Type", "application/json"},
                                        {"X-Forwarded-For", claimed},
                                        {"X-Forwarded-For", seen}},
                                       R"({"email":"ada@example.com","password":"nope"})"));
        return connection.waitForAnswers(1) ? connection.answers().first().status : 0;
    };
    QList<int> statuses;
    for (int i = 0; i < 4; ++i)
        statuses.append(signIn("203.0.113." + QByteArray::number(i), "198.51.100.1"));
    EXPECT_EQ(statuses, (QList<int>{400, 400, 400, 429}));
    // Claiming the limited address on its own line does not make another client it.
    EXPECT_EQ(signIn("198.51.100.1", "198.51.100.2"), 400);
}

// The guard reads a head's forwarded address as the HTTP layer's requests are read for the
// per-address limits: every X-Forwarded-For line, in order.
TEST(ServerLimits, TheForwardedAddressIsTheLastEntryOfTheLastForwardedLine)
{
    const QHostAddress proxy("10.0.0.7");
    const ovra::server::TrustedProxy trusted(proxy);
    struct Case
    {
        const char* fields;
        const char* client;
    };
    const QList<Case> cases{
        {"", "10.0.0.7"},
        {"X-Forwarded-For: 198.51.100.1\r\n", "198.51.100.1"},
        {"X-Forwarded-For: 203.0.113.5, 198.51.100.1\r\n", "198.51.100.1"},
        {"X-Forwarded-For: 203.0.113.5\r\nX-Forwarded-For: 198.51.100.1\r\n", "198.51.100.1"},
        {"x-forwarded-for: 203.0.113.5\r\nAccept: */*\r\n"
         "X-FORWARDED-FOR: 203.0.113.6,198.51.100.1\r\n",
         "198.51.100.1"},
        {"X-Forwarded-For: 198.51.100.1\r\nX-Forwarded-For: 2001:db8::1\r\n", "2001:db8::1"},
        {"X-Forwarded-For: 198.51.100.1\r\nX-Forwarded-For: unknown\r\n", "10.0.0.7"},
        // One client, however the proxy spells its IPv4 address.
        {"X-Forwarded-For: ::ffff:198.51.100.1\r\n", "198.51.100.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        const auto head = ovra::server::RequestHead::read(
            QByteArray("GET / HTTP/1.1\r\nHost: ovra\r\n") + c.fields + "\r\n", 1024);
        ASSERT_FALSE(head.refusal);
        EXPECT_EQ(trusted.client(proxy, head.forwardedFor), QHostAddress(c.client));
        // From any other peer the lines are whatever its client wrote.
        EXPECT_EQ(trusted.client(QHostAddress("192.0.2.9"), head.forwardedFor),
                  QHostAddress("192.0.2.9"));
    }
}

TEST(ServerLimits, ARecoveryRequestSoonAfterTheLastKeepsTheMailedCode)
{
    ManualClock clock;
    ServerFixture server({.clock = &clock});
    server.signUp("ada@example.com", "secret-pass");
    const auto recover = [&] {
        return server.request("POST", "/auth/v1/recover", body({{"email", "ada@example.com"}}))
            .status;
    };
    ASSERT_EQ(recover(), 200);
    const QString first = lastCode(server);
    clock.advance(30);
    EXPECT_EQ(recover(), 200);
    EXPECT_EQ(server.server().outbox().messages().size(), 1);
    const auto verified =
        server.request("POST", "/auth/v1/verify", body({{"type", "recovery"}, {"token", first}}));
    EXPECT_EQ(verified.status, 200) << verified.body.constData();

    // Later, a new request mails a new code, which replaces the old one.
    clock.advance(60);
    ASSERT_EQ(recover(), 200);
    ASSERT_EQ(server.server().outbox().messages().size(), 2);
    const QString second = lastCode(server);
    clock.advance(60);
    ASSERT_EQ(recover(), 200);
    EXPECT_EQ(
        server.request("POST", "/auth/v1/verify", body({{"type", "recovery"}, {"token", second}}))
            .status,
        403);
    EXPECT_EQ(server
                  .request("POST", "/auth/v1/verify",
                           body({{"type", "recovery"}, {"token", lastCode(server)}}))
                  .status,
              200);
}

TEST(ServerLimits, ASignInIsAnsweredWhileSignUpsFlood)
{
    ServerFixture server({.configure = [](ovra::server::ServerOptions& o) {
        // Hashes that cost something (a quarter of the real count), and no per-address limit in
        // the way of the flood.
        o.passwordIterations = 150000;
        o.accountRequestsPerWindow = 1000;
        o.maxConnectionsPerAddress = 1000;
    }});
    ASSERT_EQ(server.signUp("ada@example.com", "secret-pass").value("token_type"), "bearer");
    ovra::test::SignUpFlood flood(server.baseUrl(), server.anonKey(), 60, 400);
    flood.start();
    // With the first answers back, every sign-up of the first wave has reached the server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return flood.answered() >= 1; }, 30000));

    // Sign-ups hash one at a time; had the sign-in queued behind them it would be answered only
    // after the whole first wave.
    const int answeredBefore = flood.answered();
    QNetworkAccessManager network;
    QNetworkRequest request(
        QUrl(server.baseUrl().toString() + "/auth/v1/token?grant_type=password"));
    request.setRawHeader("apikey", server.anonKey().toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    std::unique_ptr<QNetworkReply> signIn(
        network.post(request, R"({"email":"ada@example.com","password":"secret-pass"})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return signIn->isFinished(); }, 60000));
    const int answeredMeanwhile = flood.answered() - answeredBefore;
    flood.stop();
    EXPECT_EQ(signIn->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_LT(answeredMeanwhile, 20) << "sign-ups answered while the sign-in waited";
}
