#pragma once

// Connections from one loopback address that send a request head a byte at a time and never
// finish it: `width` of them kept open at once, each reopened when the server closes it, at most
// `total` opened in all, a load that ends by itself.
//
//   SlowConnectionFlood flood(server.baseUrl(), QHostAddress::LocalHost, 250, 1000);
//   flood.start();            // opened(), open() and closedByServer() tell how it goes
//   ...
//   flood.stop();             // none reopened; the open ones are dropped

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <vector>

namespace ovra::test {

class SlowConnectionFlood
{
public:
    SlowConnectionFlood(QUrl base, QHostAddress from, int width, int total)
        : m_base(std::move(base)), m_from(std::move(from)), m_width(width), m_total(total)
    {
        QObject::connect(&m_trickle, &QTimer::timeout, [this] { trickle(); });
    }
    ~SlowConnectionFlood() { stop(); }

    void start()
    {
        m_running = true;
        for (int i = 0; i < m_width; ++i)
            openOne();
        m_trickle.start(200);
    }

    void stop()
    {
        m_running = false;
        m_trickle.stop();
        for (auto& socket : m_sockets) {
            socket->disconnect();
            socket->abort();
        }
        m_sockets.clear();
    }

    int opened() const { return m_opened; }
    int closedByServer() const { return m_closed; }
    int open() const
    {
        int n = 0;
        for (const auto& socket : m_sockets)
            n += socket->state() == QAbstractSocket::ConnectedState;
        return n;
    }

private:
    void openOne()
    {
        if (!m_running || m_opened >= m_total)
            return;
        ++m_opened;
        auto& socket = m_sockets.emplace_back(std::make_unique<QTcpSocket>());
        QTcpSocket* s = socket.get();
        s->bind(m_from);
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
        QObject::connect(s, &QTcpSocket::disconnected, s, [this] {
            ++m_closed;
            openOne();
        });
        s->connectToHost(QHostAddress(m_base.host()), quint16(m_base.port()));
    }

    void trickle()
    {
        static const QByteArray head = "GET /rest/v1/users HTTP/1.1\r\nHost: ovra\r\nX-Pad: ";
        for (const auto& socket : m_sockets) {
            if (socket->state() != QAbstractSocket::ConnectedState)
                continue;
            const qint64 at = socket->property("sent").toLongLong();
            socket->write(at < head.size() ? head.mid(at, 1) : QByteArray("a"));
            socket->setProperty("sent", at + 1);
        }
    }

    QUrl m_base;
    QHostAddress m_from;
    int m_width;
    int m_total;
    bool m_running = false;
    int m_opened = 0;
    int m_closed = 0;
    QTimer m_trickle;
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
};

} // namespace ovra::test
