#pragma once

#include "PausableSocket.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

namespace ovra::server {

class AddressBacklog;

/// How much one peer, and all the peers of one client address, may leave untaken before their
/// writers hold back, and before a peer is dropped.
struct BacklogLimits
{
    qint64 bound = 4 << 20;
    qint64 ceiling = 64 << 20;
    /// A held peer that takes none of what waits for it for this long is dropped.
    std::chrono::milliseconds grace{10000};
    /// What may wait for all the peers of one address before none of them is read.
    qint64 addressBudget = 32 << 20;
};

/// What one peer was sent and has not taken yet. Past the bound, or with its address past its
/// budget, nothing more of the peer is read and its writer makes nothing more for it where it can;
/// such a peer is dropped once, for a grace, it took none of what it was sent before the grace's
/// second half, so one taking a large burst, however slowly, costs it nothing, nor does a message
/// still on its way when the grace ends. Its grace runs from when it is first held with something
/// untaken, in the socket or in the kernel's send queue, and begins again only when it takes some,
/// or was sent all it has not taken in the second half: not when it is let go meanwhile (its
/// address dipping under its budget, say), so one that took nothing for a grace is dropped as soon
/// as it is held again. Past the ceiling the peer is dropped at once: all that waits counts against
/// it for a writer that cannot hold back; for one that does, what it holds back and what waits up
/// to the bound, but not the one write past the bound. All that waits for its address counts
/// against it too, but a peer that is answered goes only once the address's peers pushed to
/// (realtime sockets) made what room they can, theirs the largest first: what waits for those
/// answers no request. Its address counts all it has not taken, held back by its writer, in the
/// socket or in the kernel's send queue. A closing socket is counted and judged as an open one,
/// until it is closed.
class WriteBacklog : public QObject
{
    Q_OBJECT

public:
    /// Watches what `socket` (the connection, or a QWebSocket over `transport`) leaves untaken;
    /// the backlog is the socket's child.
    template <typename Socket>
    static WriteBacklog* watch(Socket* socket, PausableSocket* transport,
                               const BacklogLimits& limits)
    {
        // Reset: what the kernel holds for the peer goes with it.
        return new WriteBacklog(socket, transport, limits,
                                [socket, transport = QPointer<PausableSocket>(transport)] {
                                    if (transport)
                                        transport->resetOnClose();
                                    socket->abort();
                                });
    }
    ~WriteBacklog() override;

    /// More than the bound waits: answers made already should wait elsewhere.
    bool full() const;
    /// full(), or the peer's address is past its budget: nothing more of the peer should be read,
    /// nor more made for it.
    bool held() const;
    /// What the peer has not taken, in the socket or in the kernel's send queue.
    qint64 untaken() const { return waiting() + queued(); }
    /// The peer is being dropped: nothing more is written to it.
    bool dropped() const { return m_dropped; }
    /// What waits for the peer counts against `address` from now on; none: against no address.
    void chargeTo(std::shared_ptr<AddressBacklog> address);
    const std::shared_ptr<AddressBacklog>& address() const { return m_address; }
    /// Called after each write to the socket by a writer that cannot hold back: the peer is
    /// pushed to.
    void wrote();
    /// Called by a writer that holds back while full, after each write to the socket and
    /// whenever what it holds back for the peer changes: `heldBack` bytes.
    void holdsBack(qint64 heldBack);
    /// What the peer has not taken changed with no write (its socket's writing ended, say).
    void recount();

Q_SIGNALS:
    /// held() became true.
    void pressed();
    /// held() became false.
    void drained();
    /// The kernel's send queue, which held something, was looked at again: it drains with no
    /// signal of the socket's.
    void queueLooked();

private:
    WriteBacklog(QObject* socket, QAbstractSocket* transport, const BacklogLimits& limits,
                 std::function<void()> abort);
    qint64 waiting() const;
    /// Bytes in the kernel's send queue: not sent yet, or not acknowledged.
    qint64 queued() const;
    /// Bytes of the peer's that its TCP stack acknowledged, from some point on.
    qint64 acknowledged() const;
    /// Drops the peer past the ceiling, `counted` bytes of what waits and is held back.
    void judge(qint64 counted);
    /// Drops the peer with its address past the ceiling, but for the room its peers pushed to
    /// make for one that is answered.
    void judgeAddress();
    /// Drops the address's peers pushed to, the one with most waiting first, until no more than
    /// the ceiling waits for it.
    void makeRoom();
    /// Counts what the peer has not taken against the address, watches a held peer's taking,
    /// and tells when held() changed.
    void update();
    /// Looks at the kernel's send queue again soon while it holds `queued` bytes, less often
    /// while that stays.
    void watchQueue(qint64 queued);
    /// While held: starts the grace of a peer with something untaken, or judges one whose grace
    /// passed.
    void watchTaking();
    /// After a grace: a new one for a peer that took some in its second half, or that was sent
    /// what it has not taken in that half alone; a held peer that took none is dropped.
    void judgeTaking();
    void startGrace();
    void graceStep();
    void drop();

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
    QTimer m_queueLook;
    /// What the kernel's send queue held when last looked at.
    qint64 m_lastQueued = 0;
    /// The grace's second half has begun, with `m_checkpoint` acknowledged by then of the
    /// `m_sentByCheckpoint` bytes written to the socket.
    bool m_secondHalf = false;
    /// The grace ended while the peer was not held, none of what waits taken in its second half.
    bool m_gracePassed = false;
    qint64 m_checkpoint = 0;
    qint64 m_sentByCheckpoint = 0;
    bool m_wasHeld = false;
    bool m_dropped = false;
    /// Its writer cannot hold back: it calls wrote().
    bool m_pushed = false;
};

} // namespace ovra::server
