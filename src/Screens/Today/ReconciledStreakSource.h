#pragma once

#include "TodayStreakSource.h"

namespace ovra {

class Clock;
class StreakSyncManager;
class StreakTracker;

/// The streak counted from this machine's done decisions, reconciled with the back end's copy
/// (which it updates in the background when that copy is behind).
class ReconciledStreakSource : public TodayStreakSource
{
public:
    ReconciledStreakSource(const StreakTracker& tracker, StreakSyncManager& sync,
                           const Clock& clock);

    int currentStreak() override;

private:
    const StreakTracker& m_tracker;
    StreakSyncManager& m_sync;
    const Clock& m_clock;
};

} // namespace ovra
