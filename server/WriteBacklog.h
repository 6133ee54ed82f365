#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace ovra::server {

/// How much one peer may leave untaken before its writer holds back, and before it is dropped.
struct BacklogLimits
{
    qint64 bound = 4 << 20;
    qint64 ceiling = 64 << 20;
    /// A peer with more than the bound waiting that takes none of it for this long is dropped.
    std::chrono::milliseconds grace{10000};
};

/// What one peer was sent and has not taken yet. Past the bound its writer holds back where it
/// can; a peer is dropped once more than the bound waits and it took nothing for the grace, so
/// a large burst it is taking costs it nothing. Past the ceiling the peer is dropped at once:
/// all that waits counts against it for a writer that cannot hold back; for one that does, what
/// it holds back and what waits up to the bound, but not the one write past the bound.
class WriteBacklog : public QObject
{
    Q_OBJECT

public:
    /// Watches `socket` (a QTcpSocket or a QWebSocket), whose child it becomes.
    template <typename Socket>
    static WriteBacklog* watch(Socket* socket, const BacklogLimits& limits)
    {
        auto* backlog =
            new WriteBacklog(socket, limits,
                             {[socket] { return socket->bytesToWrite(); },
                              [socket] { socket->flush(); }, [socket] { socket->abort(); }});
        connect(socket, &Socket::bytesWritten, backlog, &WriteBacklog::tookSome);
        return backlog;
    }

    /// More than the bound waits: what can wait elsewhere should.
    bool full() const;
    /// The peer is being dropped: nothing more is written to it.
    bool dropped() const { return m_dropped; }
    /// Called after each write to the socket by a writer that cannot hold back.
    void wrote();
    /// Called by a writer that holds back while full, after each write to the socket and
    /// whenever what it holds back for the peer changes: `heldBack` bytes.
    void holdsBack(qint64 heldBack);

Q_SIGNALS:
    /// The peer took enough that no more than the bound waits, after it was full.
    void drained();

private:
    struct Socket
    {
        std::function<qint64()> waiting;
        std::function<void()> flush;
        std::function<void()> abort;
    };

    WriteBacklog(QObject* socket, const BacklogLimits& limits, Socket ops);
    /// Drops the peer past the ceiling, `counted` bytes of what waits and is held back; starts
    /// the grace past the bound.
    void judge(qint64 counted);
    void tookSome();
    void graceOver();

    Socket m_socket;
    BacklogLimits m_limits;
    QTimer m_grace;
    bool m_tookSome = false;
    bool m_wasFull = false;
    bool m_dropped = false;
};

} // namespace ovra::server
