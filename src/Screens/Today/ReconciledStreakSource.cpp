#include "ReconciledStreakSource.h"

#include "Clock.h"
#include "StreakSyncManager.h"

namespace ovra {

ReconciledStreakSource::ReconciledStreakSource(DecisionLedger& ledger, StreakSyncManager& sync,
                                               const Clock& clock)
    : m_counter(ledger, clock), m_sync(sync), m_clock(clock)
{}

int ReconciledStreakSource::currentStreak()
{
    const QDateTime now = m_clock.now();
    const int local = m_counter.calculateStreak();
    // The local streak runs through today when today holds a done, else through yesterday.
    return m_sync.reconcile(local, m_counter.hasCompletion(m_clock.today()) ? std::optional(now)
                                                                            : std::nullopt);
}

} // namespace ovra
