#pragma once

// Sign-ups of new accounts kept in flight against an ovra-server on loopback, each on a
// connection of its own (a network access manager would hold all but six back), for as long as
// the flood runs and at most `total` of them: a load that ends by itself.
//
//   SignUpFlood flood(server.baseUrl(), server.anonKey(), 40, 400);
//   flood.start();            // answered() counts the answers that came back
//   ...
//   flood.stop();             // no new sign-ups; those in flight are dropped

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrl>
#include <memory>
#include <vector>

namespace ovra::test {

class SignUpFlood
{
public:
    SignUpFlood(QUrl base, QString anonKey, int width, int total)
        : m_base(std::move(base)), m_anonKey(std::move(anonKey)), m_width(width), m_total(total)
    {}
    ~SignUpFlood() { stop(); }

    void start()
    {
        m_running = true;
        for (int i = 0; i < m_width; ++i)
            sendOne();
    }

    void stop()
    {
        m_running = false;
        for (auto& socket : m_sockets)
            if (socket)
                socket->abort();
        m_sockets.clear();
    }

    int sent() const { return m_sent; }
    int answered() const { return m_answered; }

private:
    void sendOne()
    {
        if (!m_running || m_sent >= m_total)
            return;
        const int n = m_sent++;
        const QByteArray body =
            QJsonDocument(QJsonObject{{"email", QStringLiteral("flood-%1@example.com").arg(n)},
                                      {"password", "flood-pass"}})
                .toJson(QJsonDocument::Compact);
        const QByteArray request =
            "POST /auth/v1/signup HTTP/1.1\r\nHost: " + m_base.authority().toLatin1() +
            "\r\napikey: " + m_anonKey.toLatin1() +
            "\r\nContent-Type: application/json\r\nContent-Length: " +
            QByteArray::number(body.size()) + "\r\n\r\n" + body;
        auto& socket = m_sockets.emplace_back(std::make_unique<QTcpSocket>());
        QTcpSocket* s = socket.get();
        QObject::connect(s, &QTcpSocket::connected, s, [s, request] { s->write(request); });
        // The status line is the answer; the rest of it is not needed.
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
            if (!s->readAll().contains("HTTP/1."))
                return;
            ++m_answered;
            s->disconnect();
            s->abort();
            sendOne();
        });
        s->connectToHost(QHostAddress(m_base.host()), quint16(m_base.port()));
    }

    QUrl m_base;
    QString m_anonKey;
    int m_width;
    int m_total;
    bool m_running = false;
    int m_sent = 0;
    int m_answered = 0;
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
};

} // namespace ovra::test
