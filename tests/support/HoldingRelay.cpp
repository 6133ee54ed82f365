#include "HoldingRelay.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace ovra::test {

HoldingRelay::HoldingRelay(quint16 targetPort, QObject* parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_target(targetPort)
{
    connect(m_server, &QTcpServer::newConnection, this, &HoldingRelay::accept);
    m_server->listen(QHostAddress::LocalHost, 0);
}

HoldingRelay::~HoldingRelay()
{
    for (Pipe* pipe : std::as_const(m_pipes)) {
        pipe->client->disconnect(this);
        pipe->upstream->disconnect(this);
        delete pipe;
    }
}

quint16 HoldingRelay::port() const
{
    return m_server->serverPort();
}

QUrl HoldingRelay::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void HoldingRelay::hold(QByteArray fragment)
{
    m_fragment = std::move(fragment);
}

void HoldingRelay::holdRequest(QByteArray fragment)
{
    m_requestFragment = std::move(fragment);
}

bool HoldingRelay::isHolding() const
{
    for (const Pipe* pipe : m_pipes) {
        if (pipe->held || pipe->requestHeld)
            return true;
    }
    return false;
}

void HoldingRelay::release()
{
    m_fragment.reset();
    m_requestFragment.reset();
    for (Pipe* pipe : std::as_const(m_pipes)) {
        if (pipe->requestHeld) {
            pipe->requestHeld = false;
            pipe->upstream->write(std::exchange(pipe->request, {}));
        }
        if (!pipe->held)
            continue;
        pipe->held = false;
        pipe->client->write(std::exchange(pipe->buffered, {}));
    }
}

void HoldingRelay::answerInstead(QList<QByteArray> fragments, int status, QByteArray body,
                                 QByteArray contentType)
{
    m_insteadOf = std::move(fragments);
    m_answer = "HTTP/1.1 " + QByteArray::number(status) +
               " Refused\r\nContent-Type: " + contentType +
               "\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
}

void HoldingRelay::stopAnswering()
{
    m_insteadOf.clear();
}

void HoldingRelay::accept()
{
    while (QTcpSocket* client = m_server->nextPendingConnection()) {
        auto* pipe = new Pipe{client, new QTcpSocket(client)};
        m_pipes.append(pipe);
        if (m_fragment && m_fragment->isEmpty()) {
            pipe->held = true;
            m_fragment.reset();
        }
        connect(client, &QTcpSocket::readyRead, this, [this, pipe] { fromClient(pipe); });
        connect(pipe->upstream, &QTcpSocket::readyRead, this, [this, pipe] { fromUpstream(pipe); });
        connect(client, &QTcpSocket::disconnected, this, [this, pipe] { close(pipe); });
        connect(pipe->upstream, &QTcpSocket::disconnected, this, [pipe] {
            if (!pipe->held)
                pipe->client->disconnectFromHost();
        });
        // Writes made while connecting are sent once the connection is up.
        pipe->upstream->connectToHost(QHostAddress::LocalHost, m_target);
    }
}

void HoldingRelay::fromClient(Pipe* pipe)
{
    const QByteArray bytes = pipe->client->readAll();
    if (pipe->answered)
        return;
    const auto matches = [&](const QByteArray& fragment) { return bytes.contains(fragment); };
    if (std::any_of(m_insteadOf.begin(), m_insteadOf.end(), matches)) {
        pipe->answered = true;
        ++m_answered;
        pipe->client->write(m_answer);
        pipe->client->disconnectFromHost();
        return;
    }
    if (m_fragment && !m_fragment->isEmpty() && bytes.contains(*m_fragment)) {
        pipe->held = true;
        m_fragment.reset();
    }
    if (m_requestFragment && bytes.contains(*m_requestFragment)) {
        pipe->requestHeld = true;
        m_requestFragment.reset();
    }
    // The rest of a held request (its body) waits with its start.
    if (pipe->requestHeld)
        pipe->request += bytes;
    else
        pipe->upstream->write(bytes);
}

void HoldingRelay::fromUpstream(Pipe* pipe)
{
    const QByteArray bytes = pipe->upstream->readAll();
    if (pipe->answered)
        return;
    if (pipe->held)
        pipe->buffered += bytes;
    else
        pipe->client->write(bytes);
}

void HoldingRelay::close(Pipe* pipe)
{
    m_pipes.removeOne(pipe);
    pipe->upstream->disconnect(this);
    pipe->upstream->abort();
    pipe->client->deleteLater();
    delete pipe;
}

} // namespace ovra::test
