#include "TrustedProxy.h"

namespace ovra::server {

QHostAddress TrustedProxy::client(const QHostAddress& peer,
                                  const QList<QByteArray>& forwardedFor) const
{
    if (!forwards(peer))
        return peer;
    // Earlier entries, on earlier lines too, are whatever the client claimed; the last is what
    // the proxy saw.
    const QByteArray joined = forwardedFor.join(',');
    const QHostAddress forwarded(QString::fromLatin1(joined.split(',').last().trimmed()));
    return forwarded.isNull() ? peer : forwarded;
}

bool TrustedProxy::forwards(const QHostAddress& peer) const
{
    return !m_address.isNull() && peer.isEqual(m_address, QHostAddress::ConvertV4MappedToIPv4);
}

} // namespace ovra::server
