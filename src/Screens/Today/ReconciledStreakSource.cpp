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
    // The back end keeps the day of the last completion: now when there is one today.
    return m_sync.reconcile(local, m_counter.hasCompletion(m_clock.today()) ? std::optional(now)
                                                                            : std::nullopt);
}

} // namespace ovra
