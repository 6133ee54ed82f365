#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QUrl>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace ovra::test {

/// A loopback TCP relay in front of a real peer (ovra-server, an IMAP server): passes bytes
/// both ways unchanged, and on demand holds the peer's answer to one request until release(),
/// so a test can change the world (sign out, sign in someone else) while a reply is on its
/// way. HTTP clients send one request per connection at a time, so holding a connection's
/// answers holds exactly that request's reply.
class HoldingRelay : public QObject
{
    Q_OBJECT
public:
    explicit HoldingRelay(quint16 targetPort, QObject* parent = nullptr);
    ~HoldingRelay() override;

    quint16 port() const;
    /// http://127.0.0.1:<port>
    QUrl url() const;

    /// Holds the answers on the next connection that sends bytes containing `fragment` (an
    /// empty fragment: the next connection to open, from its first byte). One hold at a time.
    void hold(QByteArray fragment);
    /// True once a connection's answers are held.
    bool isHolding() const;
    /// Delivers what was held and relays freely again.
    void release();

private:
    struct Pipe
    {
        QTcpSocket* client = nullptr;
        QTcpSocket* upstream = nullptr;
        bool held = false;
        QByteArray buffered;
    };

    void accept();
    void fromClient(Pipe* pipe);
    void fromUpstream(Pipe* pipe);
    void close(Pipe* pipe);

    QTcpServer* m_server;
    quint16 m_target;
    std::optional<QByteArray> m_fragment;
    QList<Pipe*> m_pipes;
};

} // namespace ovra::test
