#pragma once

// One HTTP/1.1 connection written byte for byte, for tests that need what a client library
// hides: a chosen source address on loopback (127.0.0.2 is another client than 127.0.0.1), a
// request split where the test says, several requests on one connection, a connection that
// stays silent. Every wait is for a condition, with a timeout.
//
//   RawHttpConnection c(server.baseUrl(), QHostAddress("127.0.0.2"));
//   c.write(RawHttpConnection::request("GET", "/rest/v1/users", {{"apikey", key}}));
//   c.waitForAnswers(1)    -> true once one whole answer is in; c.answers()[0].status, .body
//   c.waitForClose()       -> true once the server has closed the connection
//   c.stopTaking()         -> what the server sends stays in the kernels until c.startTaking()
//   c.take(10 << 10)       -> after stopTaking(), takes at most that much of it (a slow reader)
//
// An answer's body is read by its Content-Length or, sent in chunks, to its last chunk.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QTcpSocket>
#include <QUrl>
#include <optional>

namespace ovra::test {

class RawHttpConnection
{
public:
    struct Answer
    {
        int status = 0;
        QByteArray body;
    };

    /// Starts connecting to `base`'s host and port from `from`.
    explicit RawHttpConnection(const QUrl& base,
                               const QHostAddress& from = QHostAddress::LocalHost);

    /// A request's text, with a Content-Length when `body` is not empty.
    static QByteArray request(const QByteArray& method, const QByteArray& target,
                              const QList<QPair<QByteArray, QByteArray>>& headers,
                              const QByteArray& body = {});

    /// The body sent in chunks at the start of `data` (RFC 9112, 7.1); none before its last chunk.
    static std::optional<QByteArray> unchunked(const QByteArray& data);

    bool waitForConnected(int timeoutMs = 10000);
    /// Writes once connected; drops `bytes` when the connection never came.
    void write(const QByteArray& bytes);
    /// Whole answers received so far, in order.
    QList<Answer> answers();
    bool waitForAnswers(qsizetype count, int timeoutMs = 30000);
    bool waitForClose(int timeoutMs = 10000);
    bool isOpen() const { return m_socket.state() != QAbstractSocket::UnconnectedState; }
    QTcpSocket& socket() { return m_socket; }

    /// Takes nothing more of what the server sends: the socket holds a byte of it and the
    /// kernel its receive buffer (128 KiB by default), the rest waits on the server's side.
    void stopTaking();
    /// Takes what came and what comes, as before stopTaking().
    void startTaking();
    /// While not taking, takes at most `bytes` more of what the server sent; returns how many.
    qint64 take(qint64 bytes);

private:
    QTcpSocket m_socket;
    QByteArray m_received;
    bool m_taking = true;
};

} // namespace ovra::test
