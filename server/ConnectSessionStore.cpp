#include "ConnectSessionStore.h"

#include "Clock.h"
#include "OAuthStateStore.h"

namespace ovra::server {

ConnectSessionStore::ConnectSessionStore(const Clock& clock) : m_clock(clock) {}

QString ConnectSessionStore::put(ConnectResult result, QString userId)
{
    const QDateTime now = m_clock.now();
    m_entries.removeIf([&](const auto& item) { return item.value().expiresAt <= now; });
    const QString key = randomToken();
    m_entries.insert(key, {std::move(result), std::move(userId), now.addSecs(kLifetimeSeconds)});
    return key;
}

std::optional<ConnectSessionStore::Entry>
ConnectSessionStore::take(const QString& key, const QString& provider, const QString& userId)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end() || it->userId.isEmpty() || it->userId != userId ||
        it->result.provider != provider)
        return std::nullopt;
    Entry entry = std::move(*it);
    m_entries.erase(it);
    if (entry.expiresAt <= m_clock.now())
        return std::nullopt;
    return entry;
}

void ConnectSessionStore::putBack(const QString& key, Entry entry)
{
    m_entries.insert(key, std::move(entry));
}

} // namespace ovra::server
