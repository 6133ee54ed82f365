#include "TrustedProxy.h"

namespace ovra::server {

QHostAddress TrustedProxy::client(const QHostAddress& peer, const QByteArray& forwardedFor) const
{
    if (!forwards(peer))
        return peer;
    // Earlier entries are whatever the client claimed; the last is what the proxy saw.
    const QHostAddress forwarded(QString::fromLatin1(forwardedFor.split(',').last().trimmed()));
    return forwarded.isNull() ? peer : forwarded;
}

bool TrustedProxy::forwards(const QHostAddress& peer) const
{
    return !m_address.isNull() && peer.isEqual(m_address, QHostAddress::ConvertV4MappedToIPv4);
}

} // namespace ovra::server
