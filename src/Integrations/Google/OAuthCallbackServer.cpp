#include "OAuthCallbackServer.h"

#include "Log.h"
#include "OAuthError.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("OAuthCallbackServer");
constexpr qsizetype kMaxRequestLine = 65536;
constexpr int kBindAttempts = 5;

const char* const kPageStart = "<!DOCTYPE html>\n"
                               "<html>\n"
                               "<head>\n"
                               "    <meta charset=\"UTF-8\">\n";
const char* const kBodyStart =
    "</head>\n"
    "<body style=\"font-family: -apple-system, sans-serif; display: flex; justify-content: "
    "center; align-items: center; height: 100vh; margin: 0;\">\n"
    "    <div style=\"text-align: center;\">\n";
const char* const kPageEnd = "    </div>\n"
                             "</body>\n"
                             "</html>";

QByteArray response(const QByteArray& statusLine, const QByteArray& body)
{
    return statusLine + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The query of the request line's target ("GET /?code=1&state=2 HTTP/1.1"), or none.
std::optional<QString> requestQuery(const QByteArray& request)
{
    const QList<QByteArray> lines = request.split('\n');
    const QByteArray line = lines.isEmpty() ? QByteArray() : lines.first().trimmed();
    QList<QByteArray> pieces = line.split(' ');
    pieces.removeAll(QByteArray());
    if (pieces.size() < 2)
        return std::nullopt;
    const QUrl url(QStringLiteral("http://localhost") + QString::fromLatin1(pieces[1]),
                   QUrl::StrictMode);
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    return url.query(QUrl::FullyEncoded);
}

// The first item named `name`: its percent-decoded value ("+" stays a plus), or none when the
// item is missing or has no "=".
std::optional<QString> queryValue(const QString& query, const QString& name)
{
    for (const QString& item : query.split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString itemName = equals < 0 ? item : item.left(equals);
        if (QUrl::fromPercentEncoding(itemName.toUtf8()) != name)
            continue;
        if (equals < 0)
            return std::nullopt;
        return QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
    }
    return std::nullopt;
}

} // namespace

OAuthCallbackServer::OAuthCallbackServer(QObject* parent) : QObject(parent) {}

OAuthCallbackServer::~OAuthCallbackServer()
{
    // A wait is not resumed from here: its owner is being torn down as well.
    m_wait.reset();
    stop();
    // Before the members go: each socket's removal touches m_requests.
    qDeleteAll(findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly));
}

quint16 OAuthCallbackServer::start(std::optional<quint16> preferredPort)
{
    for (int attempt = 0; attempt < kBindAttempts; ++attempt) {
        auto ipv4 = std::make_unique<QTcpServer>();
        if (!ipv4->listen(QHostAddress::LocalHost, preferredPort.value_or(0))) {
            log::error(kComponent, QStringLiteral("Cannot listen: ") + ipv4->errorString());
            throw OAuthError::make(OAuthError::Case::serverStartFailed);
        }
        auto ipv6 = std::make_unique<QTcpServer>();
        if (!ipv6->listen(QHostAddress::LocalHostIPv6, ipv4->serverPort())) {
            // Someone else on ::1 with this port would receive a browser that resolves
            // "localhost" to it, so the pair is taken together or not at all.
            if (ipv6->serverError() == QAbstractSocket::AddressInUseError) {
                if (preferredPort)
                    throw OAuthError::make(OAuthError::Case::serverStartFailed);
                continue;
            }
            ipv6.reset(); // no IPv6 on this machine
        }
        m_port = ipv4->serverPort();
        m_ipv4 = std::move(ipv4);
        m_ipv6 = std::move(ipv6);
        acceptConnections(m_ipv4.get());
        if (m_ipv6)
            acceptConnections(m_ipv6.get());
        return m_port;
    }
    throw OAuthError::make(OAuthError::Case::serverStartFailed);
}

void OAuthCallbackServer::acceptConnections(QTcpServer* server)
{
    connect(server, &QTcpServer::newConnection, this, [this, server] {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            // Served sockets belong to this object, so stopping the listener does not cut
            // off a page that is still being written.
            socket->setParent(this);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QObject::destroyed, this,
                    [this, socket] { m_requests.remove(socket); });
            if (!socket->peerAddress().isLoopback()) {
                socket->abort();
                continue;
            }
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        }
    });
}

void OAuthCallbackServer::readRequest(QTcpSocket* socket)
{
    QByteArray& buffer = m_requests[socket];
    buffer += socket->readAll();
    if (!buffer.contains("\r\n")) {
        if (buffer.size() > kMaxRequestLine)
            socket->abort();
        return;
    }
    const QByteArray request = m_requests.take(socket);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    if (m_wait && extractState(request) != m_state) {
        socket->disconnectFromHost(); // not this sign-in's redirect
    } else if (auto result = extractCodeAndState(request)) {
        answer(socket, successResponse());
        endWait(*result);
    } else if (auto error = extractError(request)) {
        answer(socket, errorResponse(*error));
        endWait(std::make_exception_ptr(OAuthError::authorizationDenied(*error)));
    } else {
        socket->disconnectFromHost(); // a favicon request, say: no page, the wait goes on
    }
}

void OAuthCallbackServer::answer(QTcpSocket* socket, const QByteArray& response)
{
    socket->write(response);
    // Handed to the system at once: the owner may release this server right after the wait.
    socket->flush();
    socket->disconnectFromHost();
}

QCoro::Task<OAuthCallbackResult>
OAuthCallbackServer::waitForCallback(std::chrono::milliseconds timeout, QString state)
{
    Q_ASSERT(!m_wait);
    if (!m_ipv4)
        throw OAuthError::make(OAuthError::Case::timeout);
    const async::OneShot<Outcome> wait;
    m_wait = wait;
    m_state = std::move(state);
    QPointer<OAuthCallbackServer> self(this);
    const std::optional<Outcome> outcome = co_await wait.wait(timeout);
    if (!outcome) {
        if (self) {
            m_wait.reset();
            stop();
        }
        throw OAuthError::make(OAuthError::Case::timeout);
    }
    if (auto* result = std::get_if<OAuthCallbackResult>(&*outcome))
        co_return *result;
    std::rethrow_exception(std::get<std::exception_ptr>(*outcome));
}

void OAuthCallbackServer::endWait(Outcome outcome)
{
    if (!m_wait)
        return;
    // Taken first: the waiter may resume inside fulfill() and wait again.
    async::OneShot<Outcome> wait = *m_wait;
    m_wait.reset();
    wait.fulfill(std::move(outcome));
}

void OAuthCallbackServer::stop()
{
    m_ipv4.reset();
    m_ipv6.reset();
    endWait(std::make_exception_ptr(OAuthError::make(OAuthError::Case::timeout)));
}

std::optional<OAuthCallbackResult>
OAuthCallbackServer::extractCodeAndState(const QByteArray& request)
{
    const std::optional<QString> query = requestQuery(request);
    if (!query)
        return std::nullopt;
    const std::optional<QString> code = queryValue(*query, QStringLiteral("code"));
    if (!code)
        return std::nullopt;
    return OAuthCallbackResult{*code, queryValue(*query, QStringLiteral("state"))};
}

std::optional<QString> OAuthCallbackServer::extractError(const QByteArray& request)
{
    const std::optional<QString> query = requestQuery(request);
    return query ? queryValue(*query, QStringLiteral("error")) : std::nullopt;
}

std::optional<QString> OAuthCallbackServer::extractState(const QByteArray& request)
{
    const std::optional<QString> query = requestQuery(request);
    return query ? queryValue(*query, QStringLiteral("state")) : std::nullopt;
}

QByteArray OAuthCallbackServer::successResponse()
{
    const QByteArray body = QByteArray(kPageStart) +
                            "    <title>Authorization Successful</title>\n" + kBodyStart +
                            "        <h1 style=\"color: #34C759;\">\u2713 Connected!</h1>\n"
                            "        <p>You can close this window and return to OVRA.</p>\n" +
                            kPageEnd;
    return response("HTTP/1.1 200 OK", body);
}

QByteArray OAuthCallbackServer::errorResponse(const QString& message)
{
    const QByteArray body = QByteArray(kPageStart) + "    <title>Authorization Failed</title>\n" +
                            kBodyStart +
                            "        <h1 style=\"color: #FF3B30;\">Authorization Failed</h1>\n"
                            "        <p>Error: " +
                            message.toHtmlEscaped().toUtf8() +
                            "</p>\n"
                            "        <p>Please close this window and try again.</p>\n" +
                            kPageEnd;
    return response("HTTP/1.1 400 Bad Request", body);
}

} // namespace ovra
