#include "ConnectionGuard.h"

#include "AddressCounts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <optional>
#include <utility>

namespace ovra::server {

namespace {
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
/// The HTTP layer drops every header of a head with more than this, its length among them.
constexpr int kMaxHeaderFields = 100;

struct Refusal
{
    QByteArray status;
    QString message;
};

/// What the guard needs of a request head.
struct Head
{
    std::optional<Refusal> refusal;
    qint64 bodyLength = 0;
    bool webSocket = false;
    QByteArray forwardedFor;
};

std::optional<qint64> decimal(const QByteArray& text)
{
    // Digits alone (RFC 9110, 8.6), few enough that they cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    return text.toLongLong();
}

Head readHead(const QByteArray& text, qint64 maxBodyBytes)
{
    Head head;
    std::optional<qint64> length;
    bool connectionUpgrade = false;
    std::optional<QByteArray> upgrade;
    bool forwarded = false;
    int fields = 0;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The HTTP layer joins a folded line onto the header before it, a line without a colon
        // onto the name after it, and takes a name as it stands. A length or an upgrade only the
        // guard saw would put it out of step with where requests begin (RFC 9112, 5.1 and 5.2).
        if (lines[i].startsWith(' ') || lines[i].startsWith('\t'))
            return {Refusal{"400 Bad Request", "Folded header line"}};
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0) {
            // Only the blank line that ends the head has none.
            if (lines[i].isEmpty() || lines[i] == "\r")
                continue;
            return {Refusal{"400 Bad Request", "Header line without a colon"}};
        }
        if (++fields > kMaxHeaderFields)
            return {Refusal{"431 Request Header Fields Too Large", "Too many request headers"}};
        const QByteArray rawName = lines[i].left(colon);
        if (rawName != rawName.trimmed())
            return {Refusal{"400 Bad Request", "Whitespace in a header name"}};
        const QByteArray name = rawName.toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        // Without a length the guard cannot tell where the body ends, nor bound it.
        if (name == "transfer-encoding")
            return {Refusal{"411 Length Required", "A request body needs a Content-Length"}};
        if (name == "content-length") {
            const auto n = decimal(value);
            // Two different lengths leave the end of the body in doubt (RFC 9112, 6.3).
            if (!n || (length && *length != *n))
                return {Refusal{"400 Bad Request", "Invalid Content-Length"}};
            length = n;
        } else if (name == "connection") {
            for (const QByteArray& option : value.split(','))
                if (option.trimmed().compare("upgrade", Qt::CaseInsensitive) == 0)
                    connectionUpgrade = true;
        } else if (name == "upgrade") {
            // The HTTP layer joins repeated ones into a value it does not upgrade on, while the
            // guard would stop following the connection.
            if (upgrade)
                return {Refusal{"400 Bad Request", "Repeated Upgrade header"}};
            upgrade = value;
        } else if (name == "x-forwarded-for" && !forwarded) {
            // The HTTP layer reads the first of them.
            head.forwardedFor = value;
            forwarded = true;
        }
    }
    if (length.value_or(0) > maxBodyBytes)
        return {Refusal{"413 Payload Too Large", "Request size limit exceeded"}};
    head.bodyLength = length.value_or(0);
    head.webSocket =
        connectionUpgrade && upgrade && upgrade->compare("websocket", Qt::CaseInsensitive) == 0;
    return head;
}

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
    const Head head = readHead(m_head, m_limits.maxBodyBytes);
    if (head.refusal) {
        refuse(head.refusal->status, head.refusal->message);
        return;
    }
    const QHostAddress peer = m_socket->peerAddress();
    if (m_limits.proxy.forwards(peer) &&
        !countAs(m_limits.proxy.client(peer, head.forwardedFor).toString()))
        return;
    m_deadline.stop();
    if (head.webSocket) {
        // What follows is WebSocket frames, which the HTTP layer hands on unread by the guard.
        // The hand-off cuts the signals that keep the idle timer going: left running, it would
        // end a busy socket.
        m_phase = Phase::Upgraded;
        m_idle.stop();
        return;
    }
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
