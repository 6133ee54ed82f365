#include "ServerFixture.h"
#include "Await.h"

#include "MailOutbox.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

namespace ovra::test {

namespace {
/// A request gives up once its answer stops coming for this long. The wait for it lasts longer:
/// a slow answer on a loaded machine is waited for, and a lost one ends as status 0 at the
/// caller's check, not as an exception thrown out of the test.
constexpr std::chrono::milliseconds kTransferTimeout{30000};

QCoro::Task<ServerFixture::Reply> send(QNetworkAccessManager& network, QNetworkRequest request,
                                       QByteArray method, QByteArray body)
{
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        network.sendCustomRequest(request, method, body),
        [](QNetworkReply* r) { r->deleteLater(); });
    co_await reply.get();
    ServerFixture::Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs())
        out.headers.append(pair);
    co_return out;
}
} // namespace

ServerFixture::ServerFixture() : ServerFixture(Options{}) {}

ServerFixture::ServerFixture(Options options)
{
    server::ServerOptions o;
    o.port = 0;
    o.databasePath = m_dir.filePath("ovra-server.sqlite");
    o.mailDir = m_dir.filePath("outbox");
    o.jwtSecret = "test-secret-" + QByteArray::number(quintptr(this)) + "-long-enough-for-hs256";
    o.requireConfirmation = options.requireConfirmation;
    o.accessTokenLifetimeSeconds = options.accessTokenLifetimeSeconds;
    // Fewer rounds keep the suite quick; the hashing code is the same.
    o.passwordIterations = 1000;
    o.aiEndpoint = options.aiEndpoint;
    o.aiKey = options.aiKey;
    if (options.configure)
        options.configure(o);
    m_server =
        std::make_unique<server::OvraServer>(o, options.clock ? *options.clock : Clock::system());
    m_port = m_server->start();
}

ServerFixture::~ServerFixture() = default;

QUrl ServerFixture::baseUrl() const
{
    return m_server->baseUrl();
}

QString ServerFixture::anonKey() const
{
    return m_server->anonKey();
}

ServerFixture::Reply ServerFixture::request(const QByteArray& method, const QString& pathAndQuery,
                                            const QJsonDocument& body, const QString& bearer,
                                            const QList<QPair<QByteArray, QByteArray>>& headers)
{
    return requestText(method, pathAndQuery,
                       body.isNull() ? QByteArray() : body.toJson(QJsonDocument::Compact), bearer,
                       headers);
}

ServerFixture::Reply ServerFixture::requestText(const QByteArray& method,
                                                const QString& pathAndQuery, const QByteArray& body,
                                                const QString& bearer,
                                                const QList<QPair<QByteArray, QByteArray>>& headers)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(baseUrl().toString() + pathAndQuery));
    request.setRawHeader("apikey", anonKey().toUtf8());
    request.setRawHeader("Authorization",
                         "Bearer " + (bearer.isEmpty() ? anonKey() : bearer).toUtf8());
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setTransferTimeout(int(kTransferTimeout.count()));
    // The answer as the server gave it; browsers are played by FakeBrowser.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    return ovra::test::await(send(network, request, method, body), 2 * kTransferTimeout);
}

QJsonObject ServerFixture::signUp(const QString& email, const QString& password)
{
    return request("POST", "/auth/v1/signup",
                   QJsonDocument(QJsonObject{{"email", email}, {"password", password}}))
        .object();
}

QJsonObject ServerFixture::signIn(const QString& email, const QString& password)
{
    return request("POST", "/auth/v1/token?grant_type=password",
                   QJsonDocument(QJsonObject{{"email", email}, {"password", password}}))
        .object();
}

QUrl ServerFixture::confirmationLink(const QString& email) const
{
    static const QRegularExpression link(QStringLiteral("(http://\\S+/auth/v1/verify\\S+)"));
    QUrl found;
    for (const QString& mail : m_server->outbox().messages()) {
        if (!mail.startsWith("To: " + email.toLower() + "\n"))
            continue;
        const auto match = link.match(mail);
        if (match.hasMatch())
            found = QUrl(match.captured(1));
    }
    return found;
}

} // namespace ovra::test
