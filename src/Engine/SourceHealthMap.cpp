#include "SourceHealthMap.h"

namespace ovra {

void SourceHealthMap::setStatus(const QString& key, const SyncStatus& status)
{
    m_statuses.insert(key, status);
    if (onStatusChanged)
        onStatusChanged();
}

std::optional<SyncStatus> SourceHealthMap::status(const QString& key) const
{
    const auto it = m_statuses.constFind(key);
    if (it == m_statuses.constEnd())
        return std::nullopt;
    return *it;
}

void SourceHealthMap::setLastSync(SyncProvider provider, const QString& key, const QDateTime& date)
{
    m_lastSync[provider].insert(key, date);
}

std::optional<QDateTime> SourceHealthMap::latestSync(SyncProvider provider) const
{
    const auto it = m_lastSync.find(provider);
    if (it == m_lastSync.end())
        return std::nullopt;
    std::optional<QDateTime> latest;
    for (const QDateTime& date : it->second) {
        if (!latest || date > *latest)
            latest = date;
    }
    return latest;
}

} // namespace ovra
