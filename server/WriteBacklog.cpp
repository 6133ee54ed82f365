#include "WriteBacklog.h"

#include "AddressBacklog.h"

#include <QAbstractSocket>
#include <algorithm>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <utility>

namespace ovra::server {

namespace {
/// How soon after it changes, and then how often at most, the kernel's send queue is looked at
/// again while it holds something.
constexpr std::chrono::milliseconds kFirstQueueLook{20};
constexpr std::chrono::milliseconds kLongestQueueLook{1000};
} // namespace

WriteBacklog::WriteBacklog(QObject* socket, QAbstractSocket* transport, const BacklogLimits& limits,
                           std::function<void()> abort)
    : QObject(socket), m_transport(transport), m_abort(std::move(abort)), m_limits(limits)
{
    m_grace.setSingleShot(true);
    connect(&m_grace, &QTimer::timeout, this, &WriteBacklog::graceStep);
    // The kernel's send queue drains with no signal: it is looked at, less often while it stays.
    m_queueLook.setSingleShot(true);
    connect(&m_queueLook, &QTimer::timeout, this, [this] {
        m_queueLook.start(std::min(m_queueLook.intervalAsDuration() * 2, kLongestQueueLook));
        update();
        Q_EMIT queueLooked();
    });
    connect(transport, &QAbstractSocket::bytesWritten, this, [this](qint64 bytes) {
        m_handed += bytes;
        update();
    });
    // What waits for a peer gone is freed with its socket; its address counts it no more.
    connect(transport, &QAbstractSocket::disconnected, this, &WriteBacklog::update);
}

WriteBacklog::~WriteBacklog()
{
    if (m_address) {
        m_address->disconnect(this);
        m_address->forget(this);
        m_address->add(-m_charged);
    }
}

qint64 WriteBacklog::waiting() const
{
    return m_transport ? m_transport->bytesToWrite() : 0;
}

qint64 WriteBacklog::queued() const
{
    int queued = 0;
    if (!m_transport || ::ioctl(int(m_transport->socketDescriptor()), SIOCOUTQ, &queued) != 0)
        return 0;
    return queued;
}

qint64 WriteBacklog::acknowledged() const
{
    return m_handed - queued();
}

bool WriteBacklog::full() const
{
    return waiting() > m_limits.bound;
}

bool WriteBacklog::held() const
{
    return full() || (m_address && m_address->over());
}

void WriteBacklog::chargeTo(std::shared_ptr<AddressBacklog> address)
{
    if (address == m_address)
        return;
    if (m_address) {
        m_address->disconnect(this);
        m_address->forget(this);
        m_address->add(-std::exchange(m_charged, 0));
    }
    m_address = std::move(address);
    if (m_address) {
        connect(m_address.get(), &AddressBacklog::overChanged, this, &WriteBacklog::update);
        if (m_pushed)
            m_address->enlistPushedTo(this);
    }
    update();
}

void WriteBacklog::wrote()
{
    if (!std::exchange(m_pushed, true) && m_address)
        m_address->enlistPushedTo(this);
    update();
    // All that waits counts: nothing of it can wait elsewhere.
    judge(waiting());
    judgeAddress();
}

void WriteBacklog::holdsBack(qint64 heldBack)
{
    m_heldBack = heldBack;
    update();
    // Such a writer writes only while no more than the bound waits: past it waits one write,
    // which a client asking one thing at a time may well be taking.
    judge(std::min(waiting(), m_limits.bound) + heldBack);
    judgeAddress();
}

void WriteBacklog::judge(qint64 counted)
{
    if (counted > m_limits.ceiling && !m_dropped)
        drop();
}

void WriteBacklog::judgeAddress()
{
    if (!m_address || m_dropped)
        return;
    // An answer was asked for, and may tell of a write committed: what waits for the address's
    // realtime sockets answers nothing, and their clients can join anew, so they make room for
    // it first. A socket pushed to is dropped for its own push.
    if (!m_pushed)
        makeRoom();
    if (m_address->waiting() > m_limits.ceiling)
        drop();
}

void WriteBacklog::makeRoom()
{
    while (m_address->waiting() > m_limits.ceiling) {
        WriteBacklog* most = nullptr;
        for (WriteBacklog* peer : m_address->pushedTo())
            if (!peer->m_dropped && peer->m_charged > (most ? most->m_charged : 0))
                most = peer;
        if (!most)
            return;
        most->drop();
    }
}

void WriteBacklog::drop()
{
    m_dropped = true;
    update();
    // Later: the writer may be walking its peers, which the end of one changes.
    QTimer::singleShot(0, this, [this] { m_abort(); });
}

void WriteBacklog::recount()
{
    update();
}

void WriteBacklog::update()
{
    // A closing socket holds what its peer has not taken as an open one does, in the kernel's
    // send queue too.
    const bool open = m_transport && m_transport->state() != QAbstractSocket::UnconnectedState;
    const bool counted = open && !m_dropped;
    const qint64 queued = counted ? this->queued() : 0;
    const qint64 charge = counted ? waiting() + queued + m_heldBack : 0;
    // Set first: the address may call back here as it passes its budget.
    const qint64 change = charge - std::exchange(m_charged, charge);
    if (m_address && change != 0)
        m_address->add(change);
    watchQueue(queued);
    if (!counted) {
        m_grace.stop();
        return;
    }
    const bool held = this->held();
    if (held)
        watchTaking();
    if (m_dropped || held == std::exchange(m_wasHeld, held))
        return;
    if (held)
        Q_EMIT pressed();
    else
        Q_EMIT drained();
}

void WriteBacklog::watchQueue(qint64 queued)
{
    if (queued == 0) {
        m_queueLook.stop();
        m_lastQueued = 0;
        return;
    }
    if (queued != std::exchange(m_lastQueued, queued) || !m_queueLook.isActive())
        m_queueLook.start(kFirstQueueLook);
}

void WriteBacklog::watchTaking()
{
    if (m_grace.isActive())
        return;
    if (m_gracePassed)
        judgeTaking();
    else if (untaken() > 0)
        startGrace();
}

void WriteBacklog::judgeTaking()
{
    m_gracePassed = false;
    if (untaken() == 0)
        return;
    // Took some in the second half, or was sent all it has not taken since it began (a message
    // still in flight, say): a grace anew.
    if (acknowledged() > m_checkpoint || m_sentByCheckpoint <= m_checkpoint) {
        startGrace();
        return;
    }
    if (held())
        drop();
    else
        m_gracePassed = true;
}

void WriteBacklog::startGrace()
{
    m_secondHalf = false;
    m_grace.start(m_limits.grace / 2);
}

void WriteBacklog::graceStep()
{
    // Right after a write the peer's kernel takes what its receive buffer holds, whether or not
    // the peer reads: only what it acknowledges in the second half of the grace shows it does.
    if (!m_secondHalf) {
        m_secondHalf = true;
        m_checkpoint = acknowledged();
        m_sentByCheckpoint = m_handed + waiting();
        m_grace.start(m_limits.grace - m_limits.grace / 2);
        return;
    }
    m_secondHalf = false;
    m_gracePassed = true;
    // A busy event loop leaves bytes the kernel would take unwritten; taking them may let the
    // peer go, which judges it then.
    if (m_transport)
        m_transport->flush();
    if (m_gracePassed && !m_dropped && !m_grace.isActive())
        judgeTaking();
}

} // namespace ovra::server
