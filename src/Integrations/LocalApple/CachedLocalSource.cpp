#include "CachedLocalSource.h"

#include "Clock.h"
#include "LocalAccessManager.h"
#include "Log.h"
#include "SignalSourceError.h"

#include <QCoro/QCoroTimer>
#include <chrono>
#include <utility>

namespace ovra {

CachedLocalSource::CachedLocalSource(const LocalAccessManager& manager, UserDefaults& defaults,
                                     const Clock& clock, const QString& cacheKey, QString component)
    : m_manager(manager), m_clock(clock), m_component(std::move(component)),
      m_cache(defaults, cacheKey)
{
    if (m_cache.load())
        log::info(m_component,
                  QStringLiteral("Loaded %1 cached signals").arg(m_cache.signalList.size()));
}

QCoro::Task<QList<Signal>> CachedLocalSource::fetchSignals()
{
    if (!m_manager.isConnected()) {
        m_syncStatus = SyncStatus::disabled();
        throw SignalSourceError::notConnected();
    }
    if (!m_cache.isFresh(m_clock.now()))
        co_return co_await fetchFresh();

    log::info(m_component,
              QStringLiteral("Returning %1 cached signals (fresh)").arg(m_cache.signalList.size()));
    m_lastSyncDate = m_cache.timestamp;
    m_syncStatus = SyncStatus::ok();
    // The caller gets its answer first; the refresh holds the source until it is done.
    [](std::shared_ptr<CachedLocalSource> self) -> QCoro::Task<> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await self->fetchFresh();
    }(shared_from_this());
    // as_const: QCoro moves from a non-const lvalue handed to co_return.
    co_return std::as_const(m_cache.signalList);
}

void CachedLocalSource::markSyncing()
{
    m_syncStatus = SyncStatus::syncing();
}

void CachedLocalSource::markFetched(const QList<Signal>& signalList, const QDateTime& now)
{
    m_lastSyncDate = now;
    m_syncStatus = SyncStatus::ok();
    m_cache.signalList = signalList;
    m_cache.timestamp = now;
    m_cache.save();
}

} // namespace ovra
