#include "ConnectionGuard.h"

#include "AddressCounts.h"
#include "RequestHead.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <utility>

namespace ovra::server {

namespace {
constexpr qsizetype kMaxHeadBytes = 64 * 1024;

/// Index just past the blank line that ends a head, looking from `from`; -1 before it came.
/// Lines may end in LF alone, as the HTTP layer reads them (RFC 9112, 2.2).
qsizetype headEnd(const QByteArray& head, qsizetype from)
{
    for (qsizetype i = head.indexOf('\n', from); i >= 0; i = head.indexOf('\n', i + 1)) {
        if (i + 1 < head.size() && head[i + 1] == '\n')
            return i + 2;
        if (i + 2 < head.size() && head[i + 1] == '\r' && head[i + 2] == '\n')
            return i + 3;
    }
    return -1;
}

bool blank(char c)
{
    return c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == '\v';
}
} // namespace

ConnectionGuard::ConnectionGuard(QTcpSocket* socket, const ConnectionLimits& limits,
                                 std::shared_ptr<AddressCounts> counts)
    : QObject(socket), m_socket(socket), m_limits(limits), m_counts(std::move(counts))
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(m_limits.idleMs);
    connect(&m_idle, &QTimer::timeout, socket, &QTcpSocket::abort);
    connect(socket, &QTcpSocket::bytesWritten, &m_idle, qOverload<>(&QTimer::start));
    m_idle.start();
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this,
            [this] { refuse("408 Request Timeout", "The request did not arrive in time"); });
    // The first head is due from the accept on, so a silent connection counts too.
    m_deadline.start(m_limits.headMs);
    connect(socket, &QTcpSocket::readyRead, this, [this] {
        if (m_phase == Phase::Upgraded)
            return;
        m_idle.start();
        if (m_phase == Phase::Refused) {
            // A refused request is never read: what arrives of it is dropped.
            m_socket->readAll();
            return;
        }
        // The HTTP layer reads at its own pace; only what came since its last read is new.
        const qint64 available = m_socket->bytesAvailable();
        const QByteArray buffered = m_socket->peek(available);
        const qint64 seen = std::min(m_unread, qint64(buffered.size()));
        m_unread = buffered.size();
        judge(QByteArrayView(buffered).sliced(seen));
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        if (!m_countedAs.isEmpty())
            m_counts->release(std::exchange(m_countedAs, {}));
    });
}

ConnectionGuard::~ConnectionGuard()
{
    if (!m_countedAs.isEmpty())
        m_counts->release(m_countedAs);
}

void ConnectionGuard::start()
{
    connect(m_socket, &QTcpSocket::readyRead, this,
            [this] { m_unread = m_socket->bytesAvailable(); });
    // A proxy's connections carry many clients: each is counted once its head names it.
    const QHostAddress peer = m_socket->peerAddress();
    if (!m_limits.proxy.forwards(peer))
        countAs(peer.toString());
}

ConnectionGuard* ConnectionGuard::of(QTcpSocket* socket)
{
    return socket ? socket->findChild<ConnectionGuard*>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void ConnectionGuard::handshakeDone()
{
    m_deadline.stop();
}

bool ConnectionGuard::keepsAlive() const
{
    return m_keepAlive.empty() || m_keepAlive.front();
}

void ConnectionGuard::answered()
{
    if (m_keepAlive.empty())
        return;
    const bool keep = m_keepAlive.front();
    m_keepAlive.pop_front();
    if (keep)
        return;
    // Requests sent after the one that closed the connection go unanswered.
    m_phase = Phase::Refused;
    m_deadline.stop();
    m_socket->readAll();
    m_socket->disconnectFromHost();
}

void ConnectionGuard::judge(QByteArrayView data)
{
    while (!data.isEmpty() && (m_phase == Phase::Head || m_phase == Phase::Body)) {
        if (m_phase == Phase::Head) {
            data = takeHead(data);
            continue;
        }
        const qint64 taken = std::min<qint64>(m_bodyLeft, data.size());
        m_bodyLeft -= taken;
        data = data.sliced(taken);
        if (m_bodyLeft == 0)
            nextRequest();
    }
}

QByteArrayView ConnectionGuard::takeHead(QByteArrayView data)
{
    if (m_head.isEmpty()) {
        // Blank space before a request line is skipped, as the HTTP layer does (RFC 9112, 2.2).
        qsizetype skip = 0;
        while (skip < data.size() && blank(data[skip]))
            ++skip;
        data = data.sliced(skip);
        if (data.isEmpty())
            return data;
    }
    // A later request's head is due from its first byte on; blank lines before it are none.
    if (!m_deadline.isActive())
        m_deadline.start(m_limits.headMs);
    const qsizetype before = m_head.size();
    const qsizetype taken = std::min(data.size(), kMaxHeadBytes - before);
    m_head.append(data.first(taken));
    // The blank line may have begun in the bytes before these.
    const qsizetype end = headEnd(m_head, std::max<qsizetype>(0, before - 2));
    if (end < 0) {
        if (m_head.size() >= kMaxHeadBytes)
            refuse("431 Request Header Fields Too Large", "Request headers too large");
        return {};
    }
    m_head.truncate(end);
    endHead();
    return data.sliced(end - before);
}

void ConnectionGuard::endHead()
{
    const RequestHead head = RequestHead::read(m_head, m_limits.maxBodyBytes);
    if (head.refusal) {
        refuse(head.refusal->status, head.refusal->message);
        return;
    }
    const QHostAddress peer = m_socket->peerAddress();
    if (m_limits.proxy.forwards(peer) &&
        !countAs(m_limits.proxy.client(peer, head.forwardedFor).toString()))
        return;
    if (head.webSocket) {
        // What follows is WebSocket frames, which the HTTP layer hands on unread by the guard.
        // The hand-off cuts the signals that keep the idle timer going: left running, it would
        // end a busy socket. The head deadline runs on until the handshake is done, as the
        // WebSocket layer sets none of its own on a connection handed to it, and waits for a
        // head ending in CRLF CRLF where the HTTP layer took LF alone.
        m_phase = Phase::Upgraded;
        m_idle.stop();
        return;
    }
    m_deadline.stop();
    m_keepAlive.push_back(head.keepAlive);
    if (head.bodyLength == 0) {
        nextRequest();
        return;
    }
    m_phase = Phase::Body;
    m_bodyLeft = head.bodyLength;
    m_deadline.start(std::chrono::milliseconds(m_limits.bodyMs + head.bodyLength * 1000 /
                                                                     m_limits.bodyBytesPerSecond));
}

void ConnectionGuard::nextRequest()
{
    m_phase = Phase::Head;
    m_head.clear();
    m_deadline.stop();
}

bool ConnectionGuard::countAs(const QString& client)
{
    if (client == m_countedAs)
        return true;
    if (!m_countedAs.isEmpty())
        m_counts->release(std::exchange(m_countedAs, {}));
    if (!m_counts->admit(client)) {
        refuse("429 Too Many Requests", "Too many open connections from this address");
        return false;
    }
    m_countedAs = client;
    return true;
}

void ConnectionGuard::refuse(const QByteArray& status, const QString& message)
{
    m_phase = Phase::Refused;
    m_deadline.stop();
    const QByteArray body =
        QJsonDocument(QJsonObject{{"message", message}}).toJson(QJsonDocument::Compact);
    m_socket->write("HTTP/1.1 " + status +
                    "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n" + body);
    m_socket->disconnectFromHost();
    // Nothing more of this connection reaches the HTTP layer.
    m_socket->readAll();
}

} // namespace ovra::server
