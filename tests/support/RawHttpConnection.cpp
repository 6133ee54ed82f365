#include "RawHttpConnection.h"

#include <QTest>

namespace ovra::test {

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
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (m_received.size() < headEnd + 4 + length)
            break;
        out.append({head.mid(9, 3).toInt(), m_received.mid(headEnd + 4, length)});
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

bool RawHttpConnection::waitForClose(int timeoutMs)
{
    return QTest::qWaitFor([&] { return !isOpen(); }, timeoutMs);
}

} // namespace ovra::test
