#include "AddressBacklog.h"

namespace ovra::server {

void AddressBacklog::add(qint64 bytes)
{
    const bool wasOver = over();
    m_waiting += bytes;
    if (over() != wasOver)
        Q_EMIT overChanged();
}

void AddressBacklog::enlistPushedTo(WriteBacklog* peer)
{
    if (!m_pushedTo.contains(peer))
        m_pushedTo.append(peer);
}

} // namespace ovra::server
