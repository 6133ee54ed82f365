#include "ReconciledStreakSource.h"

#include "Clock.h"
#include "StreakSyncManager.h"
#include "StreakTracker.h"

namespace ovra {

ReconciledStreakSource::ReconciledStreakSource(const StreakTracker& tracker,
                                               StreakSyncManager& sync, const Clock& clock)
    : m_tracker(tracker), m_sync(sync), m_clock(clock)
{}

int ReconciledStreakSource::currentStreak()
{
    const QDateTime now = m_clock.now();
    const int local = m_tracker.calculateStreak();
    // The back end keeps the day of the last completion: now when there is one today.
    return m_sync.reconcile(local,
                            m_tracker.hasCompletion(now) ? std::optional(now) : std::nullopt);
}

} // namespace ovra
