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
    // One reading of the clock: built as midnight passes, the header counts the day it began on.
    const QDateTime now = m_clock.now();
    const QDate today = m_clock.local(now).date();
    const int local = m_counter.streakOn(today);
    // The local streak runs through today when today holds a done, else through yesterday.
    return m_sync.reconcile(
        local, m_counter.hasCompletion(today) ? std::optional(now) : std::nullopt, today);
}

} // namespace ovra
