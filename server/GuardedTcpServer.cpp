#include "GuardedTcpServer.h"

#include "AddressBacklogs.h"
#include "AddressCounts.h"
#include "PausableSocket.h"

#include <QTimer>
#include <cstdio>

namespace ovra::server {

namespace {
constexpr int kAcceptRetryMs = 250;
} // namespace

GuardedTcpServer::GuardedTcpServer(const ConnectionLimits& limits, int maxConnectionsPerAddress,
                                   QObject* parent)
    : QTcpServer(parent), m_limits(limits),
      m_counts(std::make_shared<AddressCounts>(maxConnectionsPerAddress)),
      m_backlogs(std::make_shared<AddressBacklogs>(limits.backlog.addressBudget))
{
    // Out of descriptors, QTcpServer stops accepting for good; try again once some are freed.
    connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::SocketResourceError)
            return;
        std::fprintf(stderr,
                     "ovra-server: warning: out of file descriptors; accepting again in %d ms\n",
                     kAcceptRetryMs);
        QTimer::singleShot(kAcceptRetryMs, this, &QTcpServer::resumeAccepting);
    });
}

GuardedTcpServer::~GuardedTcpServer() = default;

PausableSocket* GuardedTcpServer::handshakeDone(const QHostAddress& peer, quint16 peerPort)
{
    // A WebSocket does not name the connection it was made from; its peer does.
    for (PausableSocket* socket : findChildren<PausableSocket*>(Qt::FindDirectChildrenOnly)) {
        if (socket->peerPort() == peerPort && socket->peerAddress() == peer) {
            if (ConnectionGuard* guard = ConnectionGuard::of(socket))
                guard->handshakeDone();
            return socket;
        }
    }
    return nullptr;
}

void GuardedTcpServer::incomingConnection(qintptr handle)
{
    auto* socket = new PausableSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    auto* guard = new ConnectionGuard(socket, m_limits, m_counts, m_backlogs);
    // The HTTP layer takes the socket in here and starts reading it after the guard.
    addPendingConnection(socket);
    guard->start();
}

} // namespace ovra::server
