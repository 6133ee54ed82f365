#include "GuardedTcpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

namespace ovra::server {

namespace {
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

struct Refusal
{
    QByteArray status;
    QString message;
};

/// Reads request heads from the start of `data` (where a request begins) and skips their
/// bodies; the first refusal found, if any.
std::optional<Refusal> inspect(const QByteArray& data, qint64 maxBodyBytes)
{
    qsizetype at = 0;
    while (at < data.size()) {
        // Only text that starts a request is judged; anything else is a body or a WebSocket
        // frame that the HTTP layer deals with.
        const qsizetype lineEnd = data.indexOf("\r\n", at);
        const QByteArray line = data.mid(at, lineEnd < 0 ? kMaxHeaderBytes : lineEnd - at);
        if (!line.contains(" HTTP/1.") && lineEnd >= 0)
            return std::nullopt;
        const qsizetype headEnd = data.indexOf("\r\n\r\n", at);
        if (headEnd < 0)
            return data.size() - at > kMaxHeaderBytes
                       ? std::optional<Refusal>{{"431 Request Header Fields Too Large",
                                                 "Request headers too large"}}
                       : std::nullopt;
        qint64 length = 0;
        for (const QByteArray& header : data.mid(at, headEnd - at).split('\n').mid(1)) {
            const qsizetype colon = header.indexOf(':');
            const QByteArray name = header.left(colon).trimmed().toLower();
            const QByteArray value = header.mid(colon + 1).trimmed();
            if (name == "transfer-encoding")
                return Refusal{"411 Length Required", "A request body needs a Content-Length"};
            if (name == "content-length") {
                bool ok = false;
                length = value.toLongLong(&ok);
                if (!ok || length < 0)
                    return Refusal{"400 Bad Request", "Invalid Content-Length"};
            }
        }
        if (length > maxBodyBytes)
            return Refusal{"413 Payload Too Large", "Request size limit exceeded"};
        at = headEnd + 4 + length;
    }
    return std::nullopt;
}

void refuse(QTcpSocket* socket, const Refusal& refusal)
{
    const QByteArray body =
        QJsonDocument(QJsonObject{{"message", refusal.message}}).toJson(QJsonDocument::Compact);
    socket->write("HTTP/1.1 " + refusal.status +
                  "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
    socket->disconnectFromHost();
}
} // namespace

GuardedTcpServer::GuardedTcpServer(qint64 maxBodyBytes, int idleTimeoutMs, QObject* parent)
    : QTcpServer(parent), m_maxBodyBytes(maxBodyBytes), m_idleTimeoutMs(idleTimeoutMs)
{}

void GuardedTcpServer::incomingConnection(qintptr handle)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(m_idleTimeoutMs);
    connect(idle, &QTimer::timeout, socket, &QTcpSocket::abort);
    connect(socket, &QTcpSocket::bytesWritten, idle, qOverload<>(&QTimer::start));
    auto refused = std::make_shared<bool>(false);
    // Connected before the HTTP layer's own handler, so it sees each request first.
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, idle, refused] {
        idle->start();
        if (!*refused) {
            const QByteArray data = socket->peek(kMaxHeaderBytes * 4);
            if (const auto refusal = inspect(data, m_maxBodyBytes)) {
                *refused = true;
                refuse(socket, *refusal);
            }
        }
        // A refused request is never read: what arrives of it is dropped.
        if (*refused)
            socket->readAll();
    });
    idle->start();
    addPendingConnection(socket);
}

} // namespace ovra::server
