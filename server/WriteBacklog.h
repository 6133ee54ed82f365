#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

class QAbstractSocket;

namespace ovra::server {

class AddressBacklog;

/// How much one peer, and all the peers of one client address, may leave untaken before their
/// writers hold back, and before a peer is dropped.
struct BacklogLimits
{
    qint64 bound = 4 << 20;
    qint64 ceiling = 64 << 20;
    /// A peer with more than the bound waiting that takes none of it for this long is dropped.
    std::chrono::milliseconds grace{10000};
    /// What may wait for all the peers of one address before none of them is read.
    qint64 addressBudget = 32 << 20;
};

/// What one peer was sent and has not taken yet. Past the bound, or with its address past its
/// budget, nothing more of the peer is read and its writer makes nothing more for it where it
/// can; such a peer is dropped once it took nothing of what waits for a grace, so one taking a
/// large burst, however slowly, costs it nothing. Past the ceiling the peer is dropped at once:
/// all that waits counts against it for a writer that cannot hold back; for one that does, what
/// it holds back and what waits up to the bound, but not the one write past the bound. All that
/// waits for its address counts against it too.
class WriteBacklog : public QObject
{
    Q_OBJECT

public:
    /// Watches what `socket` (a QTcpSocket, or a QWebSocket over `transport`) leaves untaken;
    /// the backlog is the socket's child.
    template <typename Socket>
    static WriteBacklog* watch(Socket* socket, QAbstractSocket* transport,
                               const BacklogLimits& limits)
    {
        return new WriteBacklog(socket, transport, limits, [socket] { socket->abort(); });
    }
    ~WriteBacklog() override;

    /// More than the bound waits: answers made already should wait elsewhere.
    bool full() const;
    /// full(), or the peer's address is past its budget: nothing more of the peer should be read,
    /// nor more made for it.
    bool held() const;
    /// The peer is being dropped: nothing more is written to it.
    bool dropped() const { return m_dropped; }
    /// What waits for the peer counts against `address` from now on; none: against no address.
    void chargeTo(std::shared_ptr<AddressBacklog> address);
    const std::shared_ptr<AddressBacklog>& address() const { return m_address; }
    /// Called after each write to the socket by a writer that cannot hold back.
    void wrote();
    /// Called by a writer that holds back while full, after each write to the socket and
    /// whenever what it holds back for the peer changes: `heldBack` bytes.
    void holdsBack(qint64 heldBack);

Q_SIGNALS:
    /// held() became true.
    void pressed();
    /// held() became false.
    void drained();

private:
    WriteBacklog(QObject* socket, QAbstractSocket* transport, const BacklogLimits& limits,
                 std::function<void()> abort);
    qint64 waiting() const;
    /// Bytes of the peer's that its TCP stack acknowledged, from some point on.
    qint64 acknowledged() const;
    /// Drops the peer past the ceiling, `counted` bytes of what waits and is held back.
    void judge(qint64 counted);
    /// Counts what waits against the address, starts the grace while held, and tells when
    /// held() changed.
    void update();
    void startGrace();
    void graceStep();

    QPointer<QAbstractSocket> m_transport;
    std::function<void()> m_abort;
    BacklogLimits m_limits;
    std::shared_ptr<AddressBacklog> m_address;
    /// What the address counts of this peer.
    qint64 m_charged = 0;
    qint64 m_heldBack = 0;
    /// Bytes the socket handed to its kernel.
    qint64 m_handed = 0;
    QTimer m_grace;
    /// The grace's second half has begun, with `m_checkpoint` acknowledged by then.
    bool m_secondHalf = false;
    qint64 m_checkpoint = 0;
    bool m_wasHeld = false;
    bool m_dropped = false;
};

} // namespace ovra::server
