#pragma once

// Realtime sockets from one loopback address, each sending one message over and over in
// bursts. Sending on: two bursts in flight, the next sent once every answer to the one before
// the last is in, so the server always has a burst waiting and never drops a socket for taking
// too little. Reconnecting: one burst, then the socket closes once every answer to it is in.
// Streaming: frames of any kind, written again each time the last are handed to the kernel;
// what comes back is dropped as it comes. `width` sockets at once, each opened again when it is
// closed, at most `total` opened in all: a load that ends by itself. The sockets run on a thread of
// their own, as another program's would, so the time the test's thread spends is the server's.
//
//   RealtimeFlood flood(server.baseUrl(), server.anonKey(), joinText, 2, 1000, 2000);
//   RealtimeFlood pings(server.baseUrl(), server.anonKey(), {{}, pingFrame.repeated(1000)}, 4,
//                       1 << 20);
//   flood.start();            // bursts() counts those sent, answers() the text messages back
//                             // (for streaming: the bytes)
//   ...
//   flood.stop();             // none opened again; the open ones are dropped

#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace ovra::test {

class RealtimeFlood
{
public:
    enum class Pace
    {
        SendingOn,
        Reconnecting,
        Streaming
    };

    /// What a streaming socket writes: `first` once, then `repeated` over and over.
    struct Frames
    {
        QByteArray first;
        QByteArray repeated;
    };

    RealtimeFlood(QUrl base, QString anonKey, const QByteArray& message, int width, int burst,
                  int total, Pace pace = Pace::SendingOn)
        : m_base(std::move(base)), m_anonKey(std::move(anonKey)), m_perBurst(burst), m_width(width),
          m_total(total), m_pace(pace)
    {
        // A client's text frame; the all-zero mask leaves the payload as it is (RFC 6455, 5.3).
        Q_ASSERT(message.size() <= 0xFFFF);
        QByteArray frame("\x81");
        if (message.size() < 126) {
            frame.append(char(0x80 | message.size()));
        } else {
            frame.append(char(0x80 | 126));
            frame.append(char((message.size() >> 8) & 0xFF));
            frame.append(char(message.size() & 0xFF));
        }
        frame += QByteArray(4, '\0') + message;
        m_burst = frame.repeated(burst);
        m_context.moveToThread(&m_thread);
    }
    /// Streaming: each socket writes client frames, `frames.first` once and then
    /// `frames.repeated` each time the kernel took the last.
    RealtimeFlood(QUrl base, QString anonKey, Frames frames, int width, int total)
        : m_base(std::move(base)), m_anonKey(std::move(anonKey)), m_first(std::move(frames.first)),
          m_burst(std::move(frames.repeated)), m_perBurst(0), m_width(width), m_total(total),
          m_pace(Pace::Streaming)
    {
        m_context.moveToThread(&m_thread);
    }
    ~RealtimeFlood() { stop(); }

    void start()
    {
        m_thread.start();
        QMetaObject::invokeMethod(&m_context, [this] {
            m_running = true;
            for (int i = 0; i < m_width; ++i)
                openOne();
        });
    }

    void stop()
    {
        if (!m_thread.isRunning())
            return;
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_running = false;
                for (auto& socket : m_sockets) {
                    socket->disconnect();
                    socket->abort();
                }
                m_sockets.clear();
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    /// Bursts sent over all sockets.
    int bursts() const { return m_bursts; }
    /// Text messages the server sent back; for streaming sockets, bytes of any kind.
    qint64 answers() const { return m_answers; }
    int opened() const { return m_opened; }

private:
    struct State
    {
        QByteArray received;
        bool upgraded = false;
        qint64 answersDue = 0;
    };

    void openOne()
    {
        if (!m_running || m_opened >= m_total)
            return;
        ++m_opened;
        auto& socket = m_sockets.emplace_back(std::make_unique<QTcpSocket>());
        QTcpSocket* s = socket.get();
        auto state = std::make_shared<State>();
        QObject::connect(s, &QTcpSocket::connected, s, [this, s] {
            s->write("GET /realtime/v1/websocket?vsn=1.0.0&apikey=" + m_anonKey.toLatin1() +
                     " HTTP/1.1\r\nHost: ovra\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\n\r\n");
        });
        QObject::connect(s, &QTcpSocket::readyRead, s,
                         [this, s, state] { take(*s, *state, s->readAll()); });
        if (m_pace == Pace::Streaming)
            QObject::connect(s, &QTcpSocket::bytesWritten, s, [this, s, state] {
                if (state->upgraded && s->bytesToWrite() == 0)
                    sendBurst(*s, *state);
            });
        // Queued: the socket is not deleted from within its own signal.
        QObject::connect(
            s, &QTcpSocket::disconnected, s,
            [this, s] {
                const auto it = std::ranges::find_if(
                    m_sockets, [s](const auto& socket) { return socket.get() == s; });
                if (it != m_sockets.end()) {
                    it->release()->deleteLater();
                    m_sockets.erase(it);
                }
                openOne();
            },
            Qt::QueuedConnection);
        s->connectToHost(QHostAddress(m_base.host()), quint16(m_base.port()));
    }

    void take(QTcpSocket& socket, State& state, const QByteArray& bytes)
    {
        state.received += bytes;
        if (!state.upgraded) {
            const qsizetype end = state.received.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // A streaming socket sends nothing on a refused upgrade: its connection is closed.
            if (m_pace == Pace::Streaming && !state.received.startsWith("HTTP/1.1 101"))
                return;
            state.upgraded = true;
            state.received.remove(0, end + 4);
            socket.write(m_first);
            sendBurst(socket, state);
            if (m_pace == Pace::SendingOn)
                sendBurst(socket, state);
        }
        // A flood reads only so the server goes on writing.
        if (m_pace == Pace::Streaming) {
            m_answers += state.received.size();
            state.received.clear();
            return;
        }
        const qint64 texts = takeFrames(state.received);
        m_answers += texts;
        state.answersDue -= texts;
        if (socket.state() != QAbstractSocket::ConnectedState)
            return;
        if (m_pace == Pace::Reconnecting && state.answersDue <= 0)
            socket.disconnectFromHost();
        else if (m_pace == Pace::SendingOn && state.answersDue <= m_perBurst)
            sendBurst(socket, state);
    }

    void sendBurst(QTcpSocket& socket, State& state)
    {
        socket.write(m_burst);
        state.answersDue += m_perBurst;
        ++m_bursts;
    }

    /// Removes the whole frames the server sent from the front of `data`; how many were text
    /// (RFC 6455, 5.2).
    static qint64 takeFrames(QByteArray& data)
    {
        qint64 texts = 0;
        qsizetype at = 0;
        while (at + 2 <= data.size()) {
            qint64 length = quint8(data[at + 1]) & 0x7F;
            qsizetype head = 2;
            if (length >= 126) {
                const int bytes = length == 126 ? 2 : 8;
                if (at + 2 + bytes > data.size())
                    break;
                length = 0;
                for (int i = 0; i < bytes; ++i)
                    length = (length << 8) | quint8(data[at + 2 + i]);
                head += bytes;
            }
            if (at + head + length > data.size())
                break;
            texts += (data[at] & 0x0F) == 0x1;
            at += head + length;
        }
        data.remove(0, at);
        return texts;
    }

    QUrl m_base;
    QString m_anonKey;
    QByteArray m_first;
    QByteArray m_burst;
    qint64 m_perBurst;
    int m_width;
    int m_total;
    Pace m_pace;
    /// The rest is the flood thread's, but for the counts read from the test's.
    QThread m_thread;
    QObject m_context;
    bool m_running = false;
    std::atomic<int> m_opened = 0;
    std::atomic<int> m_bursts = 0;
    std::atomic<qint64> m_answers = 0;
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
};

} // namespace ovra::test
