// The ovra-server program itself: command line, the printed address and key, the secret kept
// in the data folder across restarts, and what it keeps answering with few file descriptors.
#include "Await.h"
#include "RawHttpConnection.h"
#include "SlowConnectionFlood.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/resource.h>

using ovra::test::RawHttpConnection;

namespace {
constexpr int kProcessMs = int(ovra::test::kProcessLimit.count());

struct Running
{
    QUrl url;
    QString anonKey;
    /// What it printed until then.
    QByteArray output;
};

/// Starts the program on `port` (a free one by default), with at most `descriptors` open files
/// when given; empty url when it never says where it listens.
Running start(QProcess& process, const QString& dataDir, rlim_t descriptors = 0,
              const QString& port = "0")
{
    if (descriptors > 0)
        process.setChildProcessModifier([descriptors] {
            const rlimit limit{descriptors, descriptors};
            setrlimit(RLIMIT_NOFILE, &limit);
        });
    process.start(OVRA_SERVER_EXECUTABLE, {"--port", port, "--data-dir", dataDir});
    QByteArray out;
    static const QRegularExpression listening("listening on (http://127\\.0\\.0\\.1:\\d+)\\n");
    static const QRegularExpression key("anon key: (\\S+)\\n");
    // Until it says where it listens, or ends without saying so.
    const bool settled = QTest::qWaitFor(
        [&] {
            out += process.readAllStandardOutput();
            return key.match(QString::fromUtf8(out)).hasMatch() ||
                   process.state() == QProcess::NotRunning;
        },
        kProcessMs);
    out += process.readAllStandardOutput();
    if (!settled || !key.match(QString::fromUtf8(out)).hasMatch())
        return {};
    return {QUrl(listening.match(QString::fromUtf8(out)).captured(1)),
            key.match(QString::fromUtf8(out)).captured(1), out};
}

QCoro::Task<int> signInStatus(Running server, QString path)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(server.url.toString() + path));
    request.setRawHeader("apikey", server.anonKey.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    std::unique_ptr<QNetworkReply> reply(network.post(
        request,
        QJsonDocument(QJsonObject{{"email", "ada@example.com"}, {"password", "secret-pass"}})
            .toJson()));
    co_await reply.get();
    co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

/// `method` of `path` with the anon key and, when given, a user's token aside: the body.
QCoro::Task<QByteArray> call(Running server, QByteArray method, QString path, QByteArray body,
                             QByteArray userToken = {})
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(server.url.toString() + path));
    request.setRawHeader("apikey", server.anonKey.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + server.anonKey.toUtf8());
    if (!userToken.isEmpty())
        request.setRawHeader("x-user-token", userToken);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    std::unique_ptr<QNetworkReply> reply(
        network.sendCustomRequest(request, method, body.isEmpty() ? QByteArray() : body));
    co_await reply.get();
    co_return reply->readAll();
}

/// The session of a new account; empty when sign-up gave none.
QJsonObject signUpSession(const Running& server)
{
    RawHttpConnection connection(server.url);
    connection.write(RawHttpConnection::request(
        "POST", "/auth/v1/signup",
        {{"apikey", server.anonKey.toUtf8()}, {"Content-Type", "application/json"}},
        R"({"email":"ada@example.com","password":"secret-pass"})"));
    // A separate process hashing a password under the sanitizers: as long as its start may take.
    if (!connection.waitForAnswers(1, kProcessMs))
        return {};
    return QJsonDocument::fromJson(connection.answers().first().body).object();
}

/// The access token of a new account; empty when sign-up gave none.
QByteArray signUpToken(const Running& server)
{
    return signUpSession(server).value("access_token").toString().toUtf8();
}

/// Status of a request of the user whose token is given (or an anonymous one) sent from `from`,
/// and how long its answer took; status 0 when none came within ten seconds. Ten seconds is a
/// generous wait for one request, and still shorter than the 15 s in which the server cuts off a
/// slow connection: an answer within it was not waiting for a flood to be cut off.
std::pair<int, qint64> requestFrom(const Running& server, const QByteArray& token,
                                   const QHostAddress& from)
{
    QElapsedTimer timer;
    timer.start();
    RawHttpConnection connection(server.url, from);
    QList<QPair<QByteArray, QByteArray>> headers{{"apikey", server.anonKey.toUtf8()}};
    if (!token.isEmpty())
        headers.append({"Authorization", "Bearer " + token});
    connection.write(RawHttpConnection::request("GET", "/rest/v1/user_streaks?select=id", headers));
    if (!connection.waitForAnswers(1, 10000))
        return {0, timer.elapsed()};
    return {connection.answers().first().status, timer.elapsed()};
}

/// Serves two requests in turn, the first connection closed before the second is answered.
/// Under the sanitizers the first type check of a kind needs two free descriptors; this makes
/// that first time now, not while the server is short of them.
void servedTwice(const Running& server, const QByteArray& token)
{
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(requestFrom(server, token, QHostAddress::LocalHost).first, 200);
}

void stop(QProcess& process)
{
    process.terminate();
    process.waitForFinished(kProcessMs);
}
} // namespace

using ovra::test::kProcessLimit;

TEST(ServerProcess, ListensOnLoopbackAndKeepsItsSecretAcrossRestarts)
{
    QTemporaryDir data;
    QProcess first;
    const Running one = start(first, data.path());
    ASSERT_TRUE(one.url.isValid()) << first.readAllStandardError().constData();
    EXPECT_NE(one.url.port(), 0);
    // A separate process hashing a password under the sanitizers: as long as its start may take.
    EXPECT_EQ(ovra::test::await(signInStatus(one, "/auth/v1/signup"), kProcessLimit), 200);
    stop(first);

    // Only the server's user can read what it keeps.
    for (const QString name : {"jwt-secret", "ovra-server.sqlite", "."}) {
        const QFile::Permissions perms = QFile::permissions(data.filePath(name));
        EXPECT_TRUE(perms & QFile::ReadOwner) << qPrintable(name);
        EXPECT_FALSE(perms & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                              QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther))
            << qPrintable(name);
    }

    QProcess second;
    const Running two = start(second, data.path());
    ASSERT_TRUE(two.url.isValid());
    EXPECT_EQ(two.anonKey, one.anonKey);
    EXPECT_EQ(
        ovra::test::await(signInStatus(two, "/auth/v1/token?grant_type=password"), kProcessLimit),
        200);
    stop(second);
}

// A link mailed before a restart names the address the server had then.
TEST(ServerProcess, AKeptPortOutlivesRestartsAndGivesWayOnlyWhenTaken)
{
    QTemporaryDir data;
    const auto keptPort = [&] {
        QFile file(data.filePath("port"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
    };
    QProcess first;
    const Running one = start(first, data.path(), 0, "auto");
    ASSERT_TRUE(one.url.isValid()) << first.readAllStandardError().constData();
    EXPECT_EQ(keptPort(), one.url.port());
    EXPECT_EQ(ovra::test::await(signInStatus(one, "/auth/v1/signup"), kProcessLimit), 200);
    stop(first);

    QProcess second;
    const Running two = start(second, data.path(), 0, "auto");
    ASSERT_TRUE(two.url.isValid()) << second.readAllStandardError().constData();
    EXPECT_EQ(two.url.port(), one.url.port());
    stop(second);

    // Another program took the port in between.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, quint16(one.url.port())));
    QProcess third;
    const Running three = start(third, data.path(), 0, "auto");
    ASSERT_TRUE(three.url.isValid()) << third.readAllStandardError().constData();
    EXPECT_NE(three.url.port(), one.url.port());
    EXPECT_EQ(keptPort(), three.url.port());
    EXPECT_EQ(
        ovra::test::await(signInStatus(three, "/auth/v1/token?grant_type=password"), kProcessLimit),
        200);
    stop(third);
}

TEST(ServerProcess, HelpAndBadArguments)
{
    QProcess help;
    help.start(OVRA_SERVER_EXECUTABLE, {"--help"});
    ASSERT_TRUE(help.waitForFinished(kProcessMs));
    EXPECT_EQ(help.exitCode(), 0);
    const QString usage = QString::fromUtf8(help.readAllStandardOutput());
    for (const char* option :
         {"--listen", "--port", "--database", "--data-dir", "--require-confirmation",
          "--ai-endpoint", "--anon-key", "--public-url", "--trusted-proxy",
          "OVRA_SERVER_<SERVICE>_CLIENT_ID", "oauth-providers.json"})
        EXPECT_TRUE(usage.contains(option)) << option;

    QTemporaryDir data;
    struct Case
    {
        const char* name;
        QStringList arguments;
        /// An environment variable set for the run ("NAME=value").
        QString variable;
        QByteArray error;
    };
    const QList<Case> cases{
        {"port", {"--port", "seventy"}, {}, "not a port"},
        {"short secret",
         {"--port", "0"},
         "OVRA_SERVER_JWT_SECRET=only-31-bytes-of-signing-secret",
         "shorter than 32"},
        {"public address", {"--port", "0", "--public-url", "elsewhere"}, {}, "absolute URL"},
        {"trusted proxy", {"--port", "0", "--trusted-proxy", "proxy.local"}, {}, "not an IP"},
        {"service endpoint",
         {"--port", "0"},
         "OVRA_SERVER_NOTION_TOKEN_URL=not a url",
         "notion: token_url is not an absolute URL"},
        {"listen beyond loopback without the flag",
         {"--port", "0", "--listen", "0.0.0.0"},
         {},
         "pass --allow-remote"},
    };
    for (const Case& c : cases) {
        QProcess bad;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!c.variable.isEmpty())
            env.insert(c.variable.section('=', 0, 0), c.variable.section('=', 1));
        bad.setProcessEnvironment(env);
        bad.start(OVRA_SERVER_EXECUTABLE, c.arguments + QStringList{"--data-dir", data.path()});
        ASSERT_TRUE(bad.waitForFinished(kProcessMs)) << c.name;
        EXPECT_EQ(bad.exitCode(), 1) << c.name;
        EXPECT_TRUE(bad.readAllStandardError().contains(c.error)) << c.name;
    }

    // The services' settings file is read from the data folder.
    QFile settings(data.filePath("oauth-providers.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[\"not an object\"]");
    settings.close();
    QProcess unreadable;
    unreadable.start(OVRA_SERVER_EXECUTABLE, {"--port", "0", "--data-dir", data.path()});
    ASSERT_TRUE(unreadable.waitForFinished(kProcessMs));
    EXPECT_EQ(unreadable.exitCode(), 1);
    EXPECT_TRUE(unreadable.readAllStandardError().contains("oauth-providers.json"));
    settings.remove();

    // With the flag it listens there, and warns that it speaks plain HTTP.
    QProcess remote;
    remote.start(OVRA_SERVER_EXECUTABLE, {"--port", "0", "--listen", "0.0.0.0", "--allow-remote",
                                          "--data-dir", data.path()});
    QByteArray out, err;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            out += remote.readAllStandardOutput();
            err += remote.readAllStandardError();
            return out.contains("anon key:") || remote.state() == QProcess::NotRunning;
        },
        kProcessMs));
    EXPECT_TRUE(out.contains("anon key:")) << err.constData();
    EXPECT_TRUE(err.contains("plain HTTP")) << err.constData();
    stop(remote);
}

// Qt's HTTP server logs each request's address and headers once its categories are on.
TEST(ServerProcess, LogsNoTokenNorSessionKeyWhateverQtsLoggingRulesSay)
{
    QTemporaryDir data;
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_LOGGING_RULES", "*.debug=true");
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::MergedChannels);
    const Running running = start(server, data.path());
    ASSERT_TRUE(running.url.isValid()) << server.readAll().constData();
    const QByteArray signedUp = ovra::test::await(
        call(running, "POST", "/auth/v1/signup",
             QJsonDocument(QJsonObject{{"email", "ada@example.com"}, {"password", "secret-pass"}})
                 .toJson()),
        kProcessLimit);
    const QByteArray token =
        QJsonDocument::fromJson(signedUp).object().value("access_token").toString().toUtf8();
    ASSERT_FALSE(token.isEmpty()) << signedUp.constData();
    const QByteArray sessionKey = "slack-session-key-of-the-test";
    ovra::test::await(
        call(running, "GET", "/functions/v1/slack-oauth/token?session=" + sessionKey, {}, token),
        kProcessLimit);
    ovra::test::await(call(running, "GET", "/rest/v1/users?select=*", {}, token), kProcessLimit);
    stop(server);
    const QByteArray output = running.output + server.readAll();
    // Qt's debug output is on in this run: the rules took effect.
    EXPECT_TRUE(output.contains("qt.core.")) << output.left(2000).constData();
    EXPECT_FALSE(output.contains(token));
    EXPECT_FALSE(output.contains(sessionKey));
    EXPECT_FALSE(output.contains("x-user-token"));
}

TEST(ServerProcess, ASignedInUserIsAnsweredWhileOneAddressFloodsSlowConnections)
{
    // As few descriptors as a tight service limit allows; the flood alone would use them all.
    QTemporaryDir data;
    QProcess server;
    const Running running = start(server, data.path(), 200);
    ASSERT_TRUE(running.url.isValid()) << server.readAllStandardError().constData();
    const QByteArray token = signUpToken(running);
    ASSERT_FALSE(token.isEmpty());
    ASSERT_NO_FATAL_FAILURE(servedTwice(running, token));

    ovra::test::SlowConnectionFlood flood(running.url, QHostAddress::LocalHost, 250, 1000);
    flood.start();
    // Under way once the server has turned connections away and the flood has opened more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return flood.opened() >= 400; }, 15000))
        << flood.open() << " connections open";
    const auto [status, ms] = requestFrom(running, token, QHostAddress("127.0.0.2"));
    const int held = flood.open(), opened = flood.opened();
    flood.stop();
    EXPECT_EQ(status, 200);
    std::printf("signed-in request from 127.0.0.2 answered in %lld ms; flood from 127.0.0.1: %d "
                "open, %d opened\n",
                static_cast<long long>(ms), held, opened);
    RecordProperty("answered_ms", static_cast<int>(ms));
    stop(server);
}

TEST(ServerProcess, AcceptsAgainOnceDescriptorsAreFree)
{
    QTemporaryDir data;
    QProcess server;
    const Running running = start(server, data.path(), 100);
    ASSERT_TRUE(running.url.isValid()) << server.readAllStandardError().constData();
    ASSERT_NO_FATAL_FAILURE(servedTwice(running, {}));
    // One connection from each of many addresses, opened in turn until 130 are connected, more
    // than the server has descriptors for: those it has none for wait in its listen queue.
    std::vector<std::unique_ptr<RawHttpConnection>> many;
    const auto connected = [&] {
        return std::count_if(many.begin(), many.end(), [](const auto& c) {
            return c->socket().state() == QAbstractSocket::ConnectedState;
        });
    };
    const bool crowded = QTest::qWaitFor(
        [&] {
            if (many.size() < 250)
                many.push_back(std::make_unique<RawHttpConnection>(
                    running.url, QHostAddress(QStringLiteral("127.0.1.%1").arg(many.size() + 1))));
            return connected() >= 130;
        },
        15000);
    ASSERT_TRUE(crowded) << connected() << " of " << many.size() << " connected";
    many.clear();
    EXPECT_EQ(requestFrom(running, {}, QHostAddress("127.0.0.2")).first, 200);
    stop(server);
}

// Bodies the JSON parser refuses, which the scan for number literals once read for ever (and
// the whole server with it): each is refused at once, and every other client still answered.
TEST(ServerProcess, ATableWriteWhoseBodyIsNoJsonIsRefusedAtOnce)
{
    QTemporaryDir data;
    QProcess server;
    const Running running = start(server, data.path());
    ASSERT_TRUE(running.url.isValid()) << server.readAllStandardError().constData();
    const QJsonObject session = signUpSession(running);
    const QByteArray token = session.value("access_token").toString().toUtf8();
    const QByteArray userId = session.value("user").toObject().value("id").toString().toUtf8();
    ASSERT_FALSE(token.isEmpty());
    const QByteArray nul(1, '\0');
    struct Case
    {
        const char* name;
        QByteArray bearer;
        QByteArray body;
    };
    const QList<Case> cases{
        {"anon key, NUL after the bracket", running.anonKey.toUtf8(), "[" + nul},
        {"signed in, NULs before the colon", token,
         R"([{"user_id")" + nul + nul + R"(:")" + userId + R"("}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpConnection connection(running.url);
        connection.write(RawHttpConnection::request("POST", "/rest/v1/user_streaks",
                                                    {{"apikey", running.anonKey.toUtf8()},
                                                     {"Authorization", "Bearer " + c.bearer},
                                                     {"Content-Type", "application/json"}},
                                                    c.body));
        // A server caught in a loop is stopped, not waited for.
        if (!connection.waitForAnswers(1, 10000)) {
            server.kill();
            server.waitForFinished(10000);
            FAIL() << "no answer within 10 s";
        }
        EXPECT_EQ(connection.answers().first().status, 400);
        EXPECT_EQ(QJsonDocument::fromJson(connection.answers().first().body)
                      .object()
                      .value("message")
                      .toString(),
                  "Empty or invalid json");
    }
    EXPECT_EQ(requestFrom(running, token, QHostAddress::LocalHost).first, 200);
    stop(server);
}
