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
    if (forwarded.isNull())
        return peer;
    // An IPv4 client the proxy writes in IPv6 form is the same client, counted as one.
    bool v4 = false;
    const quint32 ip4 = forwarded.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip4) : forwarded;
}

bool TrustedProxy::forwards(const QHostAddress& peer) const
{
    return !m_address.isNull() && peer.isEqual(m_address, QHostAddress::ConvertV4MappedToIPv4);
}

} // namespace ovra::server
