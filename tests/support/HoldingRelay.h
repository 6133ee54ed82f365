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
/// both ways unchanged, and on demand holds the peer's answer to one request, or the request
/// itself, until release(), so a test can change the world (sign out, sign in someone else)
/// while a reply, or a request, is on its way. HTTP clients send one request per connection at a
/// time, so holding a connection's answers holds exactly that request's reply. It can also stand in
/// for a gateway that answers some requests itself for a while (a 401 of its own while it reloads
/// its keys, say).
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
    /// Holds the next request whose bytes contain `fragment` before the peer sees it. One hold
    /// at a time.
    void holdRequest(QByteArray fragment);
    /// True once a connection's answers, or a request, are held.
    bool isHolding() const;
    /// Delivers what was held and relays freely again.
    void release();

    /// From now on answers every request whose bytes contain one of `fragments` itself, with
    /// `status` and `body` (and closes that connection), instead of passing it on.
    void answerInstead(QList<QByteArray> fragments, int status, QByteArray body,
                       QByteArray contentType = "application/json");
    /// Passes every request on again.
    void stopAnswering();
    /// How many requests it answered itself.
    int answeredInstead() const { return m_answered; }

private:
    struct Pipe
    {
        QTcpSocket* client = nullptr;
        QTcpSocket* upstream = nullptr;
        bool held = false;
        bool requestHeld = false;
        bool answered = false;
        QByteArray buffered;
        QByteArray request;
    };

    void accept();
    void fromClient(Pipe* pipe);
    void fromUpstream(Pipe* pipe);
    void close(Pipe* pipe);

    QTcpServer* m_server;
    quint16 m_target;
    std::optional<QByteArray> m_fragment;
    std::optional<QByteArray> m_requestFragment;
    QList<QByteArray> m_insteadOf;
    QByteArray m_answer;
    int m_answered = 0;
    QList<Pipe*> m_pipes;
};

} // namespace ovra::test
