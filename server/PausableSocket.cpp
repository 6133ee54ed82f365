#include "PausableSocket.h"

namespace ovra::server {

PausableSocket::PausableSocket(QObject* parent) : QTcpSocket(parent) {}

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

qint64 PausableSocket::bytesAvailable() const
{
    return m_paused ? 0 : QTcpSocket::bytesAvailable();
}

} // namespace ovra::server
