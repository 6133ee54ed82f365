#include "PausableSocket.h"

#include <algorithm>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace ovra::server {

PausableSocket::PausableSocket(QObject* parent) : QTcpSocket(parent) {}

PausableSocket::~PausableSocket() = default;

void PausableSocket::setReadBound(qint64 bytes)
{
    m_readBound = bytes;
    if (!m_paused)
        setReadBufferSize(bytes);
}

void PausableSocket::pause()
{
    if (m_paused)
        return;
    m_paused = true;
    // A full read buffer takes nothing from the kernel; 0 would mean no bound at all, so one
    // byte more comes at most, into an empty buffer.
    setReadBufferSize(1);
}

void PausableSocket::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    setReadBufferSize(m_readBound);
    // What waits in the buffer brings no readyRead of its own.
    QMetaObject::invokeMethod(this, &QIODevice::readyRead, Qt::QueuedConnection);
}

void PausableSocket::resetOnClose()
{
    // A close lets the kernel send what it holds and end with a FIN; linger 0 resets instead.
    const linger reset{1, 0};
    if (socketDescriptor() >= 0)
        setsockopt(int(socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

bool PausableSocket::resetByPeer() const
{
    tcp_info info{};
    socklen_t size = sizeof info;
    return socketDescriptor() >= 0 &&
           ::getsockopt(int(socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
           info.tcpi_state == TCP_CLOSE;
}

void PausableSocket::judgeFrames(FrameScanner::Judge judge)
{
    m_frames = std::make_unique<FrameScanner>(std::move(judge));
    m_seen = 0;
    m_shown = 0;
    // The reader asks what waits before each of its reads, and takes bytes only at a readyRead:
    // so one look here, after its own, sees what it took before more comes, and each change
    // between two looks is bytes come or bytes read, never both.
    connect(this, &QIODevice::readyRead, this, [this] { look(); });
    look();
}

qint64 PausableSocket::bytesAvailable() const
{
    // Bytes come in between the reader's reads, and the reader asks before each one: so asking
    // is where what came is judged.
    const qint64 shown = m_frames ? const_cast<PausableSocket*>(this)->look() : buffered();
    return m_paused ? 0 : shown;
}

qint64 PausableSocket::look()
{
    const qint64 now = buffered();
    if (m_looking)
        return std::min(m_shown, now);
    m_looking = true;
    if (now < m_seen) {
        m_shown = std::max<qint64>(0, m_shown - (m_seen - now));
    } else if (now > m_seen && !m_frames->refused()) {
        // What came is at the end of the buffer; the payload of a frame let through is shown
        // unlooked at, so a large frame is copied once, when what follows it comes.
        const qint64 payload = m_frames->takePayload(now - m_seen);
        m_shown += payload;
        if (m_seen + payload < now) {
            const QByteArray waiting = peek(now);
            m_shown += m_frames->take(QByteArrayView(waiting).sliced(m_seen + payload));
        }
    }
    m_seen = now;
    m_looking = false;
    return std::min(m_shown, now);
}

} // namespace ovra::server
