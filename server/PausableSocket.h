#pragma once

#include "FrameScanner.h"

#include <QTcpSocket>
#include <memory>

namespace ovra::server {

/// The server's end of a connection. Its read buffer is bounded, so one turn of the event loop
/// hands the layer reading it a bounded slice of the client; and its reading can be paused while
/// the client takes nothing it is sent: the socket then takes nothing more from the kernel, whose
/// full receive buffer stops the client, and tells its reader nothing waits. Once it carries
/// WebSocket frames, each frame can be judged at its head before its reader sees any of it.
class PausableSocket : public QTcpSocket
{
    Q_OBJECT

public:
    explicit PausableSocket(QObject* parent = nullptr);
    ~PausableSocket() override;

    /// At most `bytes` wait in the read buffer while reading is not paused; a reader that waits
    /// for more at once never gets them.
    void setReadBound(qint64 bytes);
    void pause();
    /// Ends a pause; the reader is told with a readyRead that bytes may wait.
    void resume() override;
    bool isPaused() const { return m_paused; }
    /// A close from now on resets the connection (RST): what the kernel holds for the client
    /// goes with it, and the client learns the connection did not end as it should.
    void resetOnClose();
    /// The client reset the connection, or closed it with what it was sent untaken: the kernel
    /// holds it closed, whether or not the socket read far enough to see so.
    bool resetByPeer() const;
    /// From now on the bytes in the read buffer, and those to come, are the client's WebSocket
    /// frames: its reader, which must have begun reading before, is shown only the frames `judge`
    /// lets through, and nothing after one it refuses.
    void judgeFrames(FrameScanner::Judge judge);
    /// What the read buffer holds for its reader, paused or not, judged or not.
    qint64 buffered() const { return QTcpSocket::bytesAvailable(); }
    /// Nothing while paused: the WebSocket layer reads only as much as this says waits.
    qint64 bytesAvailable() const override;

private:
    /// Judges the frames that came since the last look; returns the bytes of those let through
    /// that are still in the read buffer.
    qint64 look();

    qint64 m_readBound = 0;
    bool m_paused = false;
    std::unique_ptr<FrameScanner> m_frames;
    /// What the read buffer held at the last look, and how much of it was let through.
    qint64 m_seen = 0;
    qint64 m_shown = 0;
    bool m_looking = false;
};

} // namespace ovra::server
