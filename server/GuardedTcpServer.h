#pragma once

#include "ConnectionGuard.h"

#include <QTcpServer>
#include <memory>

namespace ovra::server {

class AddressBacklogs;
class AddressCounts;
class PausableSocket;

/// The listening socket of ovra-server. Each connection is a PausableSocket, which a
/// ConnectionGuard watches ahead of the HTTP layer (sizes, deadlines, connections per client
/// address, reading held while the client, or all the connections of its address, take no
/// answers); running out of descriptors pauses accepting only until some are free again.
class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    GuardedTcpServer(const ConnectionLimits& limits, int maxConnectionsPerAddress,
                     QObject* parent = nullptr);
    ~GuardedTcpServer() override;

    /// The WebSocket handshake of the connection from `peer`, `peerPort` is done: returns the
    /// connection, null when there is none.
    PausableSocket* handshakeDone(const QHostAddress& peer, quint16 peerPort);

protected:
    void incomingConnection(qintptr handle) override;

private:
    ConnectionLimits m_limits;
    std::shared_ptr<AddressCounts> m_counts;
    std::shared_ptr<AddressBacklogs> m_backlogs;
};

} // namespace ovra::server
