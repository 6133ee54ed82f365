#pragma once

#include "StreakCounter.h"
#include "TodayStreakSource.h"

namespace ovra {

class Clock;
class StreakSyncManager;
class DecisionLedger;

/// The streak counted from this machine's done decisions, reconciled with the back end's copy
/// (which it updates in the background when that copy is behind).
class ReconciledStreakSource : public TodayStreakSource
{
public:
    /// Counts with the engine's own rule, over the same ledger.
    ReconciledStreakSource(DecisionLedger& ledger, StreakSyncManager& sync, const Clock& clock);

    int currentStreak() override;

private:
    StreakCounter m_counter;
    StreakSyncManager& m_sync;
    const Clock& m_clock;
};

} // namespace ovra
