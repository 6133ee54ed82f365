#pragma once

#include "HeadReader.h"
#include "TrustedProxy.h"
#include "WriteBacklog.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

namespace ovra::server {

class AddressBacklog;
class AddressBacklogs;
class AddressCounts;
class PausableSocket;

/// What one connection may take: sizes, and the time its requests may take to arrive.
struct ConnectionLimits
{
    qint64 maxBodyBytes = 0;
    /// A connection that sends and receives nothing for this long is closed.
    int idleMs = 0;
    /// From accept, or from the first byte of a later request, to the end of the head; for a
    /// WebSocket upgrade, to the end of its handshake. A connection with no byte of a request
    /// by then is closed without an answer.
    int headMs = 0;
    /// A body may take `bodyMs` plus one second per `bodyBytesPerSecond` of its length.
    int bodyMs = 0;
    qint64 bodyBytesPerSecond = 1;
    /// Whose forwarded address a connection is counted against once a head names it.
    TrustedProxy proxy;
    /// What the client may leave untaken.
    BacklogLimits backlog;
    /// Counts a WebSocket upgrade of a client address against what it may send; false, and the
    /// upgrade is refused, when it has no room.
    std::function<bool(const QString& client)> upgradeTaken;
};

/// Watches one connection of ovra-server ahead of the HTTP layer. It follows where each request's
/// head and body begin and end, so only a head is judged as one; refuses a request over a limit
/// before it is read; and closes a connection whose head or body comes too slowly, or whose
/// client address holds too many connections already. Answers leave in the order of their
/// requests, and the HTTP layer reads nothing after a request that closes the connection. While
/// the client is behind on taking the answers written, or its address on all it is sent, the
/// HTTP layer reads nothing more of it, so no more answers are worked out; those of requests
/// read before wait in the guard, and the deadlines of a request coming wait too.
class ConnectionGuard : public QObject
{
    Q_OBJECT

public:
    /// Made before the HTTP layer takes `socket`, so it sees every read first. The socket's read
    /// buffer is bounded to one request's head and body, as the HTTP layer keeps a request's
    /// bytes there until it has read all of it.
    ConnectionGuard(PausableSocket* socket, const ConnectionLimits& limits,
                    std::shared_ptr<AddressCounts> counts,
                    std::shared_ptr<AddressBacklogs> backlogs);
    ~ConnectionGuard() override;

    /// Called once the HTTP layer has taken the socket: counts the connection against its
    /// client address and follows what the HTTP layer leaves unread.
    void start();

    /// How an answer may be framed.
    struct Framing
    {
        /// The connection stays open after the answer. A writer may clear it: a body of a length
        /// not known ahead ends with the connection for a client that takes no chunks.
        bool keepAlive = true;
        /// The client takes a body in chunks (RFC 9112, 7.1).
        bool chunked = true;
        /// The answer ended short of its end after it was begun: the connection is reset, as
        /// a body that ends with the connection would otherwise look whole.
        bool cutShort = false;
    };
    /// Writes an answer, or the next piece of one made as the client takes it: returns what the
    /// rest of it holds, none once it is whole.
    using Writer = std::function<std::optional<qint64>(Framing& framing)>;

    /// The guard watching `socket`; null if none.
    static ConnectionGuard* of(QTcpSocket* socket);
    /// The WebSocket handshake is done: the connection's deadlines, and holding its reading, are
    /// its new owner's.
    void handshakeDone();
    /// The client address the connection counts against; empty until one is known.
    const QString& client() const { return m_countedAs; }
    /// What waits for the peers of the client address the connection counts against; none
    /// before a proxy's connection names its client.
    std::shared_ptr<AddressBacklog> addressBacklog() const { return m_address; }
    /// The HTTP layer hands on its next request (a WebSocket upgrade is none): returns the
    /// request's turn among the connection's answers.
    qint64 takeTurn();
    /// Writes the answer of `turn`, holding `bytes` until then, once those of every earlier
    /// request are written; after the answer to a request that did not keep the connection, the
    /// connection closes once its client has taken the answer.
    void answer(qint64 turn, qint64 bytes, Writer write);

private:
    enum class Phase
    {
        Head,
        Body,
        Upgraded,
        /// No more requests are let through; the HTTP layer reads up to `m_stopAt`.
        Stopping,
        /// The HTTP layer reads nothing more; what comes is dropped.
        Stopped
    };

    struct Turn
    {
        Framing framing;
        /// Empty until the answer is ready.
        Writer write;
        /// What the answer holds until written, once ready.
        qint64 bytes = 0;
        /// Part of the answer is written; the rest is made as the client takes it.
        bool begun = false;
    };

    void judge(QByteArrayView data);
    /// Takes head bytes from `data` up to the end of the head; returns what follows it.
    QByteArrayView takeHead(QByteArrayView data);
    void endHead();
    void nextRequest();
    bool countAs(const QString& client);
    void refuse(const QByteArray& status, const QString& message);
    /// Lets no request after the first `end` bytes of the connection reach the HTTP layer.
    void stopAt(qint64 end);
    void stopReading();
    /// Ends the connection with a reset (RST): the client learns it did not end as it should.
    void resetConnection();
    void writeReadyAnswers();
    /// After the answer to a request that did not keep the connection.
    void closeOnceTaken();
    void closeIfTaken();
    /// The head or body deadline passed.
    void deadlinePassed();
    /// The HTTP layer reads nothing more while more than the bound waits for the client.
    void holdReading();
    void releaseReading();
    /// The deadline of what comes, `due` from now; it waits while reading is held.
    void startDeadline(std::chrono::milliseconds due);
    void stopDeadline();
    bool deadlineRunning() const { return m_deadline.isActive() || m_deadlineLeft.has_value(); }
    /// Bytes that came in and the HTTP layer has not read yet, hidden from it or not.
    qint64 unreadByLayer() const;
    /// Bytes of the answers ready in `m_turns`, held back while the client is behind.
    qint64 heldBack() const;

    PausableSocket* m_socket;
    ConnectionLimits m_limits;
    std::shared_ptr<AddressCounts> m_counts;
    std::shared_ptr<AddressBacklogs> m_backlogs;
    std::shared_ptr<AddressBacklog> m_address;
    Phase m_phase = Phase::Head;
    HeadReader m_head;
    qint64 m_bodyLeft = 0;
    /// Bytes the HTTP layer left in the socket after its last read: seen and judged already.
    qint64 m_unread = 0;
    /// Whether the HTTP layer's reading is held, and how many bytes are hidden from it.
    bool m_holding = false;
    qint64 m_hidden = 0;
    /// Offsets in the connection's byte stream: how far it has come in, how far the guard has
    /// judged it, where the last whole request let through ends, and where the HTTP layer stops.
    qint64 m_received = 0;
    qint64 m_judged = 0;
    qint64 m_requestsEnd = 0;
    qint64 m_stopAt = 0;
    /// Each request let through and not answered yet, oldest first; the front's turn is
    /// `m_firstTurn`.
    std::deque<Turn> m_turns;
    qint64 m_firstTurn = 0;
    qint64 m_turnsTaken = 0;
    QString m_countedAs;
    /// Owned by the socket.
    WriteBacklog* m_backlog = nullptr;
    QTimer m_idle;
    QTimer m_deadline;
    /// A FIN follows the last answer.
    bool m_writingEnded = false;
    /// What was left of the deadline when reading was held.
    std::optional<std::chrono::milliseconds> m_deadlineLeft;
};

} // namespace ovra::server
