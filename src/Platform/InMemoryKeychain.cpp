#include "InMemoryKeychain.h"

#include <algorithm>

namespace ovra {

void InMemoryKeychain::save(const QString& service, const QString& account, const QByteArray& data)
{
    std::lock_guard lock(m_mutex);
    throwIfFailing();
    m_items.insert({service, account}, data);
}

std::optional<QByteArray> InMemoryKeychain::load(const QString& service, const QString& account)
{
    std::lock_guard lock(m_mutex);
    throwIfFailing();
    const auto it = m_items.constFind({service, account});
    if (it == m_items.cend())
        return std::nullopt;
    return *it;
}

void InMemoryKeychain::remove(const QString& service, const QString& account)
{
    std::lock_guard lock(m_mutex);
    throwIfFailing();
    m_items.remove({service, account});
}

void InMemoryKeychain::removeAll(const QString& service)
{
    std::lock_guard lock(m_mutex);
    throwIfFailing();
    m_items.removeIf([&](const auto& item) { return item.key().first == service; });
}

qsizetype InMemoryKeychain::count(const QString& service) const
{
    std::lock_guard lock(m_mutex);
    return std::count_if(m_items.keyBegin(), m_items.keyEnd(),
                         [&](const auto& key) { return key.first == service; });
}

void InMemoryKeychain::setFailing(bool failing)
{
    std::lock_guard lock(m_mutex);
    m_failing = failing;
}

void InMemoryKeychain::throwIfFailing() const
{
    if (m_failing)
        throw KeychainError(QStringLiteral("Keychain unavailable (simulated)"));
}

} // namespace ovra
