#pragma once

#include "SyncProvider.h"
#include "SyncStatus.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <functional>
#include <map>
#include <optional>

namespace ovra {

/// How each synced account last fared (by health key) and when the task services last synced
/// each account. Entries are only ever set, never removed.
class SourceHealthMap
{
public:
    void setStatus(const QString& key, const SyncStatus& status);
    std::optional<SyncStatus> status(const QString& key) const;
    /// Ordered by key.
    const QMap<QString, SyncStatus>& statuses() const { return m_statuses; }

    void setLastSync(SyncProvider provider, const QString& key, const QDateTime& date);
    /// The latest last-sync date of any account of the provider.
    std::optional<QDateTime> latestSync(SyncProvider provider) const;

    /// Called after every change of a status.
    std::function<void()> onStatusChanged;

private:
    QMap<QString, SyncStatus> m_statuses;
    std::map<SyncProvider, QMap<QString, QDateTime>> m_lastSync;
};

} // namespace ovra
