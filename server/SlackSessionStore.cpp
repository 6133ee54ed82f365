#include "SlackSessionStore.h"

#include "Clock.h"
#include "OAuthStateStore.h"

namespace ovra::server {

SlackSessionStore::SlackSessionStore(const Clock& clock) : m_clock(clock) {}

QString SlackSessionStore::put(SlackGrant grant, QString userId)
{
    const QDateTime now = m_clock.now();
    m_entries.removeIf([&](const auto& item) { return item.value().expiresAt <= now; });
    const QString key = randomToken();
    m_entries.insert(key, {std::move(grant), std::move(userId), now.addSecs(kLifetimeSeconds)});
    return key;
}

std::optional<SlackGrant> SlackSessionStore::take(const QString& key, const QString& userId)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end() || it->userId.isEmpty() || it->userId != userId)
        return std::nullopt;
    const Entry entry = *it;
    m_entries.erase(it);
    if (entry.expiresAt <= m_clock.now())
        return std::nullopt;
    return entry.grant;
}

} // namespace ovra::server
