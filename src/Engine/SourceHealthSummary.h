#pragma once

#include "SignalSource.h"
#include "SyncStatus.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <optional>

namespace ovra {

class SourceHealthMap;
class SourceRegistry;

/// One status and one last-sync date per kind of source, from what the sync steps recorded
/// and the integrations' account lists. Reads only.
class SourceHealthSummary
{
public:
    SourceHealthSummary(SourceRegistry& registry, const SourceHealthMap& health);

    /// Every kind of source a sync step visits; Gmail is left out, as no step syncs it.
    QCoro::Task<QMap<SignalSource, SyncStatus>> refreshSourceHealth();
    std::optional<QDateTime> lastSyncDate(SignalSource source) const;

private:
    SyncStatus accountsStatus(SignalSource source) const;
    QCoro::Task<SyncStatus> localStatus(SignalSource source);

    SourceRegistry& m_registry;
    const SourceHealthMap& m_health;
};

} // namespace ovra
