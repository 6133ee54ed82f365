#include "Await.h"
#include "HttpClient.h"
#include "HttpFake.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ovra::CancelToken;
using ovra::HttpClient;
using ovra::HttpRequest;
using ovra::HttpResult;
using ovra::TransportError;
using ovra::test::FakeAnswer;
using ovra::test::HttpFake;

namespace {

class HttpClientTest : public ::testing::Test
{
protected:
    HttpResult send(HttpRequest request, CancelToken token = {})
    {
        return ovra::test::await(client.send(std::move(request), token));
    }

    QNetworkAccessManager manager;
    HttpClient client{&manager};
    HttpFake fake;
};

qsizetype headerIndex(const ovra::test::FakeHeaders& headers, const QByteArray& name)
{
    for (qsizetype i = 0; i < headers.size(); ++i) {
        if (headers[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

TEST_F(HttpClientTest, RoundTripCarriesMethodHeadersInOrderBodyAndQuery)
{
    FakeAnswer created = FakeAnswer::json(QJsonDocument(QJsonObject{{"id", 7}}), 201);
    created.headers = {{"Content-Type", "application/json"}, {"X-Request-Id", "abc"}};
    fake.enqueue("PATCH", "/v1/items", created);

    HttpRequest request;
    request.method = "PATCH";
    request.url = fake.url("/v1/items?filter=a%20b&plus=%2B&amp=%26");
    request.headers = {{"X-Zeta", "1"}, {"Authorization", "Bearer t"}, {"X-Alpha", "2"}};
    request.body = R"({"title":"x"})";
    const HttpResult result = send(request);

    ASSERT_FALSE(result.isTransportError());
    EXPECT_EQ(result.status, 201);
    EXPECT_TRUE(result.isSuccess());
    EXPECT_EQ(result.header("x-request-id"), "abc");
    EXPECT_EQ(QJsonDocument::fromJson(result.body).object().value("id").toInt(), 7);

    ASSERT_EQ(fake.requests().size(), 1);
    const auto& seen = fake.requests().first();
    EXPECT_EQ(seen.method, "PATCH");
    EXPECT_EQ(seen.path, "/v1/items");
    EXPECT_EQ(seen.query.queryItemValue("filter", QUrl::FullyDecoded), "a b");
    EXPECT_EQ(seen.query.queryItemValue("plus", QUrl::FullyDecoded), "+");
    EXPECT_EQ(seen.query.queryItemValue("amp", QUrl::FullyDecoded), "&");
    EXPECT_EQ(seen.header("Authorization"), "Bearer t");
    EXPECT_EQ(seen.body, request.body);
    const qsizetype zeta = headerIndex(seen.headers, "X-Zeta");
    const qsizetype auth = headerIndex(seen.headers, "Authorization");
    const qsizetype alpha = headerIndex(seen.headers, "X-Alpha");
    ASSERT_GE(zeta, 0);
    EXPECT_LT(zeta, auth);
    EXPECT_LT(auth, alpha);
}

TEST_F(HttpClientTest, ErrorStatusIsAnAnswerAndQueuedAnswersGoInOrder)
{
    fake.enqueue("GET", "/flaky", FakeAnswer::text("busy", 503));
    fake.enqueue("GET", "/flaky", FakeAnswer::text("fine", 200));
    HttpRequest request;
    request.url = fake.url("/flaky");

    const HttpResult first = send(request);
    ASSERT_FALSE(first.isTransportError());
    EXPECT_EQ(first.status, 503);
    EXPECT_FALSE(first.isSuccess());
    EXPECT_EQ(first.body, "busy");

    const HttpResult second = send(request);
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, "fine");

    // Queue used up and no standing answer: the default answer.
    EXPECT_EQ(send(request).status, 404);
    EXPECT_EQ(fake.requests("GET", "/flaky").size(), 3);
}

TEST_F(HttpClientTest, EmptyPostStillSendsContentLength)
{
    fake.on("POST", "/logout", FakeAnswer{204, {}, {}, {}});
    HttpRequest request;
    request.method = "POST";
    request.url = fake.url("/logout");
    EXPECT_EQ(send(request).status, 204);
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests().first().header("Content-Length"), "0");
}

TEST_F(HttpClientTest, SlowAnswerTimesOut)
{
    FakeAnswer slow = FakeAnswer::text("late");
    slow.delay = 3s;
    fake.on("GET", "/slow", slow);
    HttpRequest request;
    request.url = fake.url("/slow");
    request.timeout = 150ms;

    const HttpResult result = send(request);
    ASSERT_TRUE(result.isTransportError());
    EXPECT_EQ(*result.error, TransportError::Timeout);
}

TEST_F(HttpClientTest, CancellingAbortsTheRequestInFlight)
{
    FakeAnswer slow = FakeAnswer::text("late");
    slow.delay = 3s;
    fake.on("GET", "/slow", slow);
    HttpRequest request;
    request.url = fake.url("/slow");
    request.timeout = 60s;
    CancelToken token;

    auto task = client.send(request, token);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.requests().isEmpty(); }, 5000));
    token.cancel();
    const HttpResult result = ovra::test::await(task);

    ASSERT_TRUE(result.isTransportError());
    EXPECT_EQ(*result.error, TransportError::Cancelled) << result.networkError;
}

TEST_F(HttpClientTest, FakeKeepsServingAfterTheClientDroppedAHeldAnswer)
{
    FakeAnswer held = FakeAnswer::text("late");
    held.delay = 200ms;
    fake.enqueue("GET", "/held", held);
    FakeAnswer next = FakeAnswer::text("next");
    next.delay = 600ms;
    fake.enqueue("GET", "/next", next);
    HttpRequest request;
    request.url = fake.url("/held");
    request.timeout = 60s;
    CancelToken token;

    auto task = client.send(request, token);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.requests().isEmpty(); }, 5000));
    token.cancel();
    EXPECT_EQ(ovra::test::await(task).error, TransportError::Cancelled);

    // The dropped answer falls due while this one is held, after its connection has closed.
    request.url = fake.url("/next");
    const HttpResult result = send(request);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "next");
}

TEST_F(HttpClientTest, CancelledTokenSendsNothing)
{
    CancelToken token;
    token.cancel();
    HttpRequest request;
    request.url = fake.url("/never");
    const HttpResult result = send(request, token);
    EXPECT_EQ(result.error, TransportError::Cancelled);
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(HttpClientTest, RefusedConnectionIsOffline)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();

    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port));
    const HttpResult result = send(request);
    ASSERT_TRUE(result.isTransportError());
    EXPECT_EQ(*result.error, TransportError::Offline);
}

TEST(HttpClientEncoding, FormEncodingEscapesAllButUnreserved)
{
    struct Case
    {
        QString name;
        QString value;
        QByteArray encoded;
    };
    const Case cases[] = {
        {"code", "4/0Ab+c&d=e", "code=4%2F0Ab%2Bc%26d%3De"},
        {"redirect_uri", "http://127.0.0.1:8080/cb?x=1",
         "redirect_uri=http%3A%2F%2F127.0.0.1%3A8080%2Fcb%3Fx%3D1"},
        {"q", "a b", "q=a%20b"},
        {"unreserved", "AZaz09-._~", "unreserved=AZaz09-._~"},
        {"a&b", "", "a%26b="},
        {"name", "Zoë", "name=Zo%C3%AB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpClient::formEncode({{c.name, c.value}}), c.encoded) << c.name.toStdString();
    EXPECT_EQ(HttpClient::formEncode({{"a", "1"}, {"b", "2+2"}}), "a=1&b=2%2B2");
    EXPECT_EQ(HttpClient::formEncode({}), "");
}

TEST_F(HttpClientTest, PathSegmentKeepsUserTextInOneSegment)
{
    EXPECT_EQ(HttpClient::pathSegment("a/b c?#%"), "a%2Fb%20c%3F%23%25");
    fake.on("GET", "/users/*", FakeAnswer::text("ok"));

    HttpRequest request;
    request.url = fake.url("/users/" + HttpClient::pathSegment("x/../y @z"));
    EXPECT_EQ(send(request).status, 200);
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests().first().path, "/users/x%2F..%2Fy%20%40z");
}

TEST_F(HttpClientTest, FormBodyDecodesToTheOriginalValues)
{
    fake.on("POST", "/token", FakeAnswer::json(QJsonDocument(QJsonObject{{"ok", true}})));
    HttpRequest request;
    request.method = "POST";
    request.url = fake.url("/token");
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = HttpClient::formEncode({{"code", "a+b&c=d"}, {"note", "x y"}});
    ASSERT_TRUE(send(request).isSuccess());

    const QUrlQuery form = fake.requests().first().form();
    EXPECT_EQ(form.queryItemValue("code", QUrl::FullyDecoded), "a+b&c=d");
    EXPECT_EQ(form.queryItemValue("note", QUrl::FullyDecoded), "x y");
}
