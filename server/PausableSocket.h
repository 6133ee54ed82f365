#pragma once

#include <QTcpSocket>

namespace ovra::server {

/// The server's end of a connection. Its read buffer is bounded, so one turn of the event loop
/// hands the layer reading it a bounded slice of the client; and its reading can be paused while
/// the client takes nothing it is sent: the socket then takes nothing more from the kernel, whose
/// full receive buffer stops the client, and tells its reader nothing waits.
class PausableSocket : public QTcpSocket
{
    Q_OBJECT

public:
    explicit PausableSocket(QObject* parent = nullptr);

    /// At most `bytes` wait in the read buffer while reading is not paused; a reader that waits
    /// for more at once never gets them.
    void setReadBound(qint64 bytes);
    void pause();
    /// Ends a pause; the reader is told with a readyRead that bytes may wait.
    void resume();
    bool isPaused() const { return m_paused; }
    /// What the read buffer holds for its reader, paused or not.
    qint64 buffered() const { return QTcpSocket::bytesAvailable(); }
    /// Nothing while paused: the WebSocket layer reads only as much as this says waits.
    qint64 bytesAvailable() const override;

private:
    qint64 m_readBound = 0;
    bool m_paused = false;
};

} // namespace ovra::server
