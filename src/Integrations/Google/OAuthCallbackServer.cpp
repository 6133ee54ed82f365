#include "OAuthCallbackServer.h"

#include "CallbackWait.h"
#include "Log.h"
#include "OAuthError.h"

#include <QHostAddress>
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

OAuthCallbackServer::OAuthCallbackServer(CallbackWait& wait, QObject* parent)
    : QObject(parent), m_wait(wait)
{}

OAuthCallbackServer::~OAuthCallbackServer()
{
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
    const std::optional<QUrl> redirect = requestTarget(request);
    // While nothing waits (a reload after the sign-in, say) the page is still served.
    const bool expected = redirect && (!m_wait.isWaiting() || m_wait.accepts(*redirect));
    if (expected && extractCodeAndState(*redirect)) {
        answer(socket, successResponse());
        m_wait.deliver(*redirect);
    } else if (const auto error = expected ? extractError(*redirect) : std::nullopt) {
        answer(socket, errorResponse(*error));
        m_wait.deliver(*redirect);
    } else {
        // Another sign-in's redirect, or a favicon request: no page, the wait goes on.
        socket->disconnectFromHost();
    }
}

void OAuthCallbackServer::answer(QTcpSocket* socket, const QByteArray& response)
{
    socket->write(response);
    // Handed to the system at once: the owner may release this server right after the wait.
    socket->flush();
    socket->disconnectFromHost();
}

void OAuthCallbackServer::stop()
{
    m_ipv4.reset();
    m_ipv6.reset();
}

std::optional<QUrl> OAuthCallbackServer::requestTarget(const QByteArray& request)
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
    return url;
}

std::optional<OAuthCallbackResult> OAuthCallbackServer::extractCodeAndState(const QUrl& redirect)
{
    const QString query = redirect.query(QUrl::FullyEncoded);
    const std::optional<QString> code = queryValue(query, QStringLiteral("code"));
    if (!code)
        return std::nullopt;
    return OAuthCallbackResult{*code, queryValue(query, QStringLiteral("state"))};
}

std::optional<QString> OAuthCallbackServer::extractError(const QUrl& redirect)
{
    return queryValue(redirect.query(QUrl::FullyEncoded), QStringLiteral("error"));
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
