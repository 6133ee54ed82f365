#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>

namespace ovra::server {

/// The reverse proxy in front of the server, if any: requests it passes on carry the client's
/// address in X-Forwarded-For. No proxy is trusted unless one is configured.
class TrustedProxy
{
public:
    TrustedProxy() = default;
    explicit TrustedProxy(QHostAddress address) : m_address(std::move(address)) {}

    /// The address a request came from: the one the trusted proxy appended last to the
    /// X-Forwarded-For lines `forwardedFor` (in the order they came, read as one list, as HTTP
    /// joins repeated fields) when `peer` is that proxy, an IPv4 address in IPv6 form as IPv4;
    /// otherwise `peer` itself.
    QHostAddress client(const QHostAddress& peer, const QList<QByteArray>& forwardedFor) const;
    /// Whether requests from `peer` name their client in X-Forwarded-For.
    bool forwards(const QHostAddress& peer) const;

private:
    QHostAddress m_address;
};

} // namespace ovra::server
