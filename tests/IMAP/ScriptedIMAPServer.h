#pragma once

// A loopback IMAP server that plays a fixed script, for conversations Dovecot never has:
// replies split across reads, missing greetings, early BYE, missing capabilities. It records
// every byte the client sends so tests can assert what reached the wire.
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <utility>

namespace ovra::test {

class ScriptedIMAPServer
{
public:
    /// One turn: wait for a command whose text (after the tag) starts with `command` (an empty
    /// command is the greeting, sent on connect), then write `chunks` one by one, `gapMs`
    /// apart. "%TAG%" in a chunk becomes the command's tag. `close` drops the connection after.
    struct Turn
    {
        QByteArray command;
        QList<QByteArray> chunks;
        bool close = false;
    };

    explicit ScriptedIMAPServer(QList<Turn> script, int gapMs = 30)
        : m_script(std::move(script)), m_gapMs(gapMs)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server.serverPort(); }
    bool hasClient() const { return m_socket; }
    /// The connection ended, dropped by either side.
    bool connectionClosed() const { return m_closed; }
    /// Everything the client wrote.
    const QByteArray& received() const { return m_received; }
    /// The commands received, without tags and line ends.
    QList<QByteArray> commands() const
    {
        QList<QByteArray> out;
        for (const QByteArray& line : m_received.split('\n')) {
            const qsizetype space = line.indexOf(' ');
            if (space > 0)
                out.append(line.mid(space + 1).trimmed());
        }
        return out;
    }

private:
    void accept()
    {
        m_socket = m_server.nextPendingConnection();
        QObject::connect(m_socket, &QTcpSocket::readyRead, [this] { read(); });
        QObject::connect(m_socket, &QTcpSocket::disconnected, [this] { m_closed = true; });
        if (!m_script.isEmpty() && m_script.first().command.isEmpty())
            play(m_script.takeFirst(), {});
    }

    void read()
    {
        m_received += m_socket->readAll();
        for (;;) {
            const qsizetype lf = m_received.indexOf('\n', m_consumed);
            if (lf < 0)
                return;
            const QByteArray line = m_received.mid(m_consumed, lf + 1 - m_consumed);
            m_consumed = lf + 1;
            if (std::exchange(m_literalFollows, false))
                continue; // the rest of a command whose literal was just sent
            const qsizetype space = line.indexOf(' ');
            const QByteArray tag = line.left(space);
            const QByteArray text = line.mid(space + 1);
            if (text.trimmed().endsWith('}')) { // synchronizing literal: invite it
                m_socket->write("+ go on\r\n");
                m_literalFollows = true;
            }
            if (!m_script.isEmpty() && text.startsWith(m_script.first().command))
                play(m_script.takeFirst(), tag);
        }
    }

    void play(const Turn& turn, const QByteArray& tag)
    {
        int delay = 0;
        for (QByteArray chunk : turn.chunks) {
            chunk.replace("%TAG%", tag);
            QTimer::singleShot(delay, m_socket, [s = QPointer(m_socket), chunk] {
                if (s)
                    s->write(chunk);
            });
            delay += m_gapMs;
        }
        if (turn.close) {
            QTimer::singleShot(delay, m_socket, [s = QPointer(m_socket)] {
                if (s)
                    s->disconnectFromHost();
            });
        }
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QList<Turn> m_script;
    int m_gapMs;
    QByteArray m_received;
    qsizetype m_consumed = 0;
    bool m_literalFollows = false;
    bool m_closed = false;
};

} // namespace ovra::test
