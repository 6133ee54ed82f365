#pragma once

#include "SignalCache.h"
#include "SignalSourceProtocol.h"

#include <memory>

namespace ovra {

class Clock;
class LocalAccessManager;
class UserDefaults;

/// A source over one kind of this machine's data, behind its manager's connection and cached
/// for 300 s. Made anew for every sync; a background refresh keeps it alive until it ends, so
/// it lives in a shared_ptr.
class CachedLocalSource : public SignalSourceProtocol,
                          public std::enable_shared_from_this<CachedLocalSource>
{
public:
    std::optional<QDateTime> lastSyncDate() const override { return m_lastSyncDate; }
    SyncStatus syncStatus() const override { return m_syncStatus; }
    /// Throws SignalSourceError::notConnected while disconnected; serves a fresh cache at once
    /// and refreshes it afterwards.
    QCoro::Task<QList<Signal>> fetchSignals() override;

protected:
    /// Loads the cache stored under `cacheKey`; `component` names the log lines.
    CachedLocalSource(const LocalAccessManager& manager, UserDefaults& defaults, const Clock& clock,
                      const QString& cacheKey, QString component);

    /// Reads the data, maps it and stores it with `markFetched()`.
    virtual QCoro::Task<QList<Signal>> fetchFresh() = 0;
    /// Marks the source syncing for the read that follows.
    void markSyncing();
    /// Takes `signalList` read at `now` as the source's answer and cache.
    void markFetched(const QList<Signal>& signalList, const QDateTime& now);

    const Clock& clock() const { return m_clock; }

private:
    const LocalAccessManager& m_manager;
    const Clock& m_clock;
    const QString m_component;
    std::optional<QDateTime> m_lastSyncDate;
    SyncStatus m_syncStatus = SyncStatus::neverSynced();
    SignalCache m_cache;
};

} // namespace ovra
