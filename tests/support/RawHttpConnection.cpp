#include "RawHttpConnection.h"

#include <QTest>
#include <optional>

namespace ovra::test {

namespace {
/// The body of a chunked answer starting at `at` (RFC 9112, 7.1), and where the answer ends;
/// none while its last chunk has not come.
std::optional<QPair<QByteArray, qsizetype>> chunkedBody(const QByteArray& data, qsizetype at)
{
    QByteArray body;
    while (true) {
        const qsizetype lineEnd = data.indexOf("\r\n", at);
        if (lineEnd < 0)
            return std::nullopt;
        bool ok = false;
        const qsizetype size = data.mid(at, lineEnd - at).split(';').first().toLongLong(&ok, 16);
        if (!ok)
            return std::nullopt;
        at = lineEnd + 2;
        if (size == 0)
            return data.mid(at, 2) == "\r\n" ? std::optional(qMakePair(body, at + 2))
                                             : std::nullopt;
        if (data.size() < at + size + 2)
            return std::nullopt;
        body += data.mid(at, size);
        at += size + 2;
    }
}
} // namespace

RawHttpConnection::RawHttpConnection(const QUrl& base, const QHostAddress& from)
{
    m_socket.bind(from);
    QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] {
        if (m_taking)
            m_received += m_socket.readAll();
    });
    m_socket.connectToHost(QHostAddress(base.host()), quint16(base.port()));
}

QByteArray RawHttpConnection::request(const QByteArray& method, const QByteArray& target,
                                      const QList<QPair<QByteArray, QByteArray>>& headers,
                                      const QByteArray& body)
{
    QByteArray text = method + ' ' + target + " HTTP/1.1\r\nHost: ovra\r\n";
    for (const auto& [name, value] : headers)
        text += name + ": " + value + "\r\n";
    if (!body.isEmpty())
        text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

std::optional<QByteArray> RawHttpConnection::unchunked(const QByteArray& data)
{
    const auto body = chunkedBody(data, 0);
    return body ? std::optional(body->first) : std::nullopt;
}

bool RawHttpConnection::waitForConnected(int timeoutMs)
{
    return QTest::qWaitFor(
               [&] {
                   return m_socket.state() != QAbstractSocket::ConnectingState &&
                          m_socket.state() != QAbstractSocket::HostLookupState;
               },
               timeoutMs) &&
           m_socket.state() == QAbstractSocket::ConnectedState;
}

void RawHttpConnection::write(const QByteArray& bytes)
{
    if (m_socket.state() != QAbstractSocket::ConnectedState && !waitForConnected())
        return;
    m_socket.write(bytes);
    m_socket.flush();
}

QList<RawHttpConnection::Answer> RawHttpConnection::answers()
{
    if (m_taking && m_socket.isOpen())
        m_received += m_socket.readAll();
    QList<Answer> out;
    qsizetype at = 0;
    while (true) {
        const qsizetype headEnd = m_received.indexOf("\r\n\r\n", at);
        if (headEnd < 0)
            break;
        const QByteArray head = m_received.mid(at, headEnd - at);
        qsizetype length = 0;
        bool chunked = false;
        for (const QByteArray& line : head.split('\n')) {
            const QByteArray lower = line.toLower();
            if (lower.startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
            chunked |= lower.startsWith("transfer-encoding:") && lower.contains("chunked");
        }
        const int status = head.mid(9, 3).toInt();
        if (chunked) {
            const auto body = chunkedBody(m_received, headEnd + 4);
            if (!body)
                break;
            out.append({status, body->first});
            at = body->second;
            continue;
        }
        if (m_received.size() < headEnd + 4 + length)
            break;
        out.append({status, m_received.mid(headEnd + 4, length)});
        at = headEnd + 4 + length;
    }
    return out;
}

bool RawHttpConnection::waitForAnswers(qsizetype count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return answers().size() >= count; }, timeoutMs);
}

void RawHttpConnection::stopTaking()
{
    m_taking = false;
    m_socket.setReadBufferSize(1);
}

void RawHttpConnection::startTaking()
{
    m_taking = true;
    m_socket.setReadBufferSize(0);
    m_received += m_socket.readAll();
}

qint64 RawHttpConnection::take(qint64 bytes)
{
    // The socket reads ahead of this at most what the next take may have.
    m_socket.setReadBufferSize(bytes);
    const QByteArray taken = m_socket.read(bytes);
    m_received += taken;
    return taken.size();
}

bool RawHttpConnection::waitForClose(int timeoutMs)
{
    return QTest::qWaitFor([&] { return !isOpen(); }, timeoutMs);
}

} // namespace ovra::test
