#include "Await.h"
#include "CallbackWait.h"
#include "OAuthCallbackServer.h"
#include "PKCEChallenge.h"

#include <QFuture>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QtConcurrent>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;
using namespace std::chrono_literals;

namespace {

TEST(PKCEChallengeTest, MatchesTheRfc7636ExampleAndDrawsFreshVerifiers)
{
    EXPECT_EQ(
        PKCEChallenge::challengeFor(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
        QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));

    const PKCEChallenge a = PKCEChallenge::generate();
    const PKCEChallenge b = PKCEChallenge::generate();
    const QRegularExpression base64Url(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    for (const QString& value : {a.verifier, a.challenge, PKCEChallenge::randomString()})
        EXPECT_TRUE(base64Url.match(value).hasMatch()) << value.toStdString();
    EXPECT_EQ(a.challenge, PKCEChallenge::challengeFor(a.verifier));
    EXPECT_EQ(a.method, QStringLiteral("S256"));
    EXPECT_NE(a.verifier, b.verifier);
}

/// Plays the browser: one raw request to the listener, the whole answer back. Blocking, so it
/// runs on a thread of its own while the listener's event loop goes on.
QByteArray browse(const QHostAddress& host, quint16 port, const QByteArray& requestLine)
{
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(3000))
        return "no connection";
    socket.write(requestLine + "\r\nHost: localhost\r\n\r\n");
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(3000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

QByteArray bodyOf(const QByteArray& response)
{
    return response.mid(response.indexOf("\r\n\r\n") + 4);
}

class OAuthCallbackServerTest : public ::testing::Test
{
protected:
    /// Sends `requestLine` from another thread, as a browser coming back would.
    void browseLater(const QByteArray& requestLine, QHostAddress host = QHostAddress::LocalHost)
    {
        browsers.append(QtConcurrent::run(browse, host, port, requestLine));
    }

    /// The answers of every browser started so far, once all have them.
    QList<QByteArray> answers()
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [this] {
                return std::all_of(browsers.begin(), browsers.end(),
                                   [](const QFuture<QByteArray>& f) { return f.isFinished(); });
            },
            5000));
        QList<QByteArray> out;
        for (const QFuture<QByteArray>& f : browsers)
            out.append(f.isFinished() ? f.result() : QByteArray("unfinished"));
        return out;
    }

    /// The redirect the listener hands to the wait for `state`.
    QCoro::Task<QUrl> redirectFor(const QString& state)
    {
        return wait.wait(state, std::nullopt, 5s);
    }

    CallbackWait wait;
    OAuthCallbackServer server{wait};
    quint16 port = server.start();
    QList<QFuture<QByteArray>> browsers;
};

TEST_F(OAuthCallbackServerTest, ACodeEndsTheWaitAndGetsTheSuccessPage)
{
    browseLater("GET   /?code=abc%20d+e&state=xyz HTTP/1.1");

    const QUrl redirect = await(redirectFor(QStringLiteral("xyz")));

    EXPECT_EQ(OAuthCallbackServer::extractCodeAndState(redirect),
              (OAuthCallbackResult{QStringLiteral("abc d+e"), QStringLiteral("xyz")}));
    const QList<QByteArray> answers = this->answers();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_TRUE(answers[0].startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(answers[0].contains("Content-Length: 432\r\n"));
    EXPECT_EQ(bodyOf(answers[0]).size(), 432);
    EXPECT_TRUE(bodyOf(answers[0]).contains("\xE2\x9C\x93 Connected!"));

    // A reload still gets the page; nothing is waiting for it.
    browseLater("GET /callback?code=2 HTTP/1.1");
    EXPECT_TRUE(this->answers().last().startsWith("HTTP/1.1 200 OK"));
}

TEST_F(OAuthCallbackServerTest, ReadsCodeAndStateFromAnyPath)
{
    struct Case
    {
        QByteArray request;
        std::optional<OAuthCallbackResult> result;
    };
    const QList<Case> cases{
        {"GET /callback?code=1 HTTP/1.1", OAuthCallbackResult{QStringLiteral("1"), std::nullopt}},
        {"GET /?code=&state= HTTP/1.1", OAuthCallbackResult{QString(), QString()}},
        {"GET /?code HTTP/1.1", std::nullopt},
        {"GET /favicon.ico HTTP/1.1", std::nullopt},
        {"GET", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        const std::optional<QUrl> redirect =
            OAuthCallbackServer::requestTarget(c.request + "\r\n\r\n");
        EXPECT_EQ(redirect ? OAuthCallbackServer::extractCodeAndState(*redirect) : std::nullopt,
                  c.result);
    }
}

TEST_F(OAuthCallbackServerTest, AnErrorGetsAnEscapedErrorPageAndEndsTheWait)
{
    browseLater("GET /?error=%3Cscript%3Ealert(1)%3C/script%3E%20denied&state=s1 HTTP/1.1");

    const QUrl redirect = await(redirectFor(QStringLiteral("s1")));

    EXPECT_EQ(OAuthCallbackServer::extractError(redirect),
              QStringLiteral("<script>alert(1)</script> denied"));
    const QList<QByteArray> answers = this->answers();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_TRUE(answers[0].startsWith("HTTP/1.1 400 Bad Request\r\n"));
    const QByteArray body = bodyOf(answers[0]);
    EXPECT_FALSE(body.contains("<script>"));
    EXPECT_TRUE(body.contains("<p>Error: &lt;script&gt;alert(1)&lt;/script&gt; denied</p>"));
    EXPECT_TRUE(answers[0].contains("Content-Length: " + QByteArray::number(body.size())));
    EXPECT_EQ(OAuthCallbackServer::errorResponse(QStringLiteral("x")).size() -
                  OAuthCallbackServer::errorResponse(QString()).size(),
              1);
    EXPECT_EQ(bodyOf(OAuthCallbackServer::errorResponse(QString())).size(), 451);
}

TEST_F(OAuthCallbackServerTest, AnUnknownRequestIsClosedUnansweredAndTheWaitGoesOn)
{
    // Anyone on this machine can reach the listener: only the sign-in's own state counts.
    const QByteArray ignored[] = {
        "GET /favicon.ico HTTP/1.1",
        "GET /?code=forged HTTP/1.1",
        "GET /?code=forged&state=other HTTP/1.1",
        "GET /?error=access_denied HTTP/1.1",
        "GET /?error=access_denied&state=other HTTP/1.1",
    };
    auto waiting = redirectFor(QStringLiteral("s2"));
    for (const QByteArray& request : ignored)
        browseLater(request);
    answers();
    browseLater("GET /?code=late&state=s2 HTTP/1.1");

    const std::optional<OAuthCallbackResult> result =
        OAuthCallbackServer::extractCodeAndState(await(waiting));

    ASSERT_TRUE(result);
    EXPECT_EQ(result->code, QStringLiteral("late"));
    const QList<QByteArray> answers = this->answers();
    ASSERT_EQ(answers.size(), std::size(ignored) + 1);
    for (qsizetype i = 0; i < qsizetype(std::size(ignored)); ++i)
        EXPECT_TRUE(answers[i].isEmpty()) << ignored[i].toStdString();
    EXPECT_TRUE(answers.last().startsWith("HTTP/1.1 200 OK"));
}

TEST_F(OAuthCallbackServerTest, StopEndsTheListenerAndMayBeRepeated)
{
    server.stop();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(socket.waitForConnected(1000));
    server.stop();
}

TEST_F(OAuthCallbackServerTest, ListensOnLoopbackOnly)
{
    // Served on IPv6 loopback where the machine has it.
    QTcpSocket ipv6;
    ipv6.connectToHost(QHostAddress::LocalHostIPv6, port);
    if (ipv6.waitForConnected(1000))
        browseLater("GET /?code=v6&state=s HTTP/1.1", QHostAddress::LocalHostIPv6);
    else
        browseLater("GET /?code=v6&state=s HTTP/1.1");
    EXPECT_EQ(OAuthCallbackServer::extractCodeAndState(await(redirectFor(QStringLiteral("s")))),
              (OAuthCallbackResult{QStringLiteral("v6"), QStringLiteral("s")}));

    // No other address of this machine reaches it.
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.isLoopback())
            continue;
        SCOPED_TRACE(address.toString().toStdString());
        QTcpSocket outside;
        outside.connectToHost(address, port);
        EXPECT_FALSE(outside.waitForConnected(500));
    }
}

} // namespace
