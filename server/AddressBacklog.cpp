#include "AddressBacklog.h"

namespace ovra::server {

void AddressBacklog::add(qint64 bytes)
{
    const bool wasOver = over();
    m_waiting += bytes;
    if (over() != wasOver)
        Q_EMIT overChanged();
}

} // namespace ovra::server
