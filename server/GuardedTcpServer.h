#pragma once

#include <QTcpServer>

namespace ovra::server {

/// The listening socket of ovra-server. Before the HTTP layer reads a request, each connection
/// is checked: a body announced larger than `maxBodyBytes` is refused by its Content-Length
/// (413), a body without a length (chunked) is refused (411), oversized headers too (431); a
/// connection idle for `idleTimeoutMs` is closed, so half-open ones never pile up.
class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    GuardedTcpServer(qint64 maxBodyBytes, int idleTimeoutMs, QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr handle) override;

private:
    qint64 m_maxBodyBytes;
    int m_idleTimeoutMs;
};

} // namespace ovra::server
