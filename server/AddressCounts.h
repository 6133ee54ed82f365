#pragma once

#include <QHash>
#include <QString>

namespace ovra::server {

/// Open connections per client address, each address up to a cap.
class AddressCounts
{
public:
    explicit AddressCounts(int cap) : m_cap(cap) {}

    /// Counts one more connection of `address`; false, and not counted, when it holds the cap.
    bool admit(const QString& address);
    void release(const QString& address);

private:
    int m_cap;
    QHash<QString, int> m_open;
};

} // namespace ovra::server
