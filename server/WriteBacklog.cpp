#include "WriteBacklog.h"

#include <algorithm>
#include <utility>

namespace ovra::server {

WriteBacklog::WriteBacklog(QObject* socket, const BacklogLimits& limits, Socket ops)
    : QObject(socket), m_socket(std::move(ops)), m_limits(limits)
{
    m_grace.setSingleShot(true);
    m_grace.setInterval(m_limits.grace);
    connect(&m_grace, &QTimer::timeout, this, &WriteBacklog::graceOver);
}

bool WriteBacklog::full() const
{
    return m_socket.waiting() > m_limits.bound;
}

void WriteBacklog::wrote()
{
    judge(m_socket.waiting());
}

void WriteBacklog::holdsBack(qint64 heldBack)
{
    // Such a writer writes only while no more than the bound waits: past it waits one write,
    // which a client asking one thing at a time may well be taking, however large.
    judge(std::min(m_socket.waiting(), m_limits.bound) + heldBack);
}

void WriteBacklog::judge(qint64 counted)
{
    if (counted > m_limits.ceiling && !m_dropped) {
        m_dropped = true;
        // Later: the writer may be walking its peers, which the end of one changes.
        QTimer::singleShot(0, this, [this] { m_socket.abort(); });
        return;
    }
    if (!full())
        return;
    m_wasFull = true;
    // The grace runs from when the bound was passed; taking some earns the peer another.
    if (!m_grace.isActive()) {
        m_tookSome = false;
        m_grace.start();
    }
}

void WriteBacklog::tookSome()
{
    m_tookSome = true;
    if (!m_wasFull || full())
        return;
    m_wasFull = false;
    m_grace.stop();
    Q_EMIT drained();
}

void WriteBacklog::graceOver()
{
    // A busy event loop leaves bytes the kernel would take unwritten: they count as taken.
    // Taking them may drain the backlog, and what is written then start a new grace.
    m_socket.flush();
    if (m_grace.isActive() || !full() || m_dropped)
        return;
    if (std::exchange(m_tookSome, false)) {
        m_grace.start();
        return;
    }
    m_dropped = true;
    m_socket.abort();
}

} // namespace ovra::server
