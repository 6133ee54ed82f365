#include "AddressCounts.h"

namespace ovra::server {

bool AddressCounts::admit(const QString& address)
{
    const int open = m_open.value(address);
    if (open >= m_cap)
        return false;
    m_open.insert(address, open + 1);
    return true;
}

void AddressCounts::release(const QString& address)
{
    const auto it = m_open.find(address);
    if (it != m_open.end() && --*it <= 0)
        m_open.erase(it);
}

} // namespace ovra::server
