#include "ConnectSessionStore.h"

#include "Clock.h"
#include "OAuthStateStore.h"

namespace ovra::server {

ConnectSessionStore::ConnectSessionStore(const Clock& clock) : m_clock(clock) {}

void ConnectSessionStore::makeRoom(const QString& userId)
{
    // The app claims each result right after its callback: an older one left unclaimed was
    // given up. A user's own make room for their newest, nobody else's.
    qsizetype held = 0;
    auto oldest = m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->userId != userId)
            continue;
        ++held;
        if (oldest == m_entries.end() || it->serial < oldest->serial)
            oldest = it;
    }
    if (held >= kMaxPerUser)
        m_entries.erase(oldest);
}

QString ConnectSessionStore::put(ConnectResult result, QString userId)
{
    const QDateTime now = m_clock.now();
    m_entries.removeIf([&](const auto& item) { return item.value().expiresAt <= now; });
    makeRoom(userId);
    const QString key = randomToken();
    m_entries.insert(
        key, {std::move(result), std::move(userId), now.addSecs(kLifetimeSeconds), ++m_made});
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
    makeRoom(entry.userId);
    m_entries.insert(key, std::move(entry));
}

} // namespace ovra::server
