#pragma once

#include "StreakRecorder.h"

#include <QPointer>

namespace ovra {

class StreakSyncManager;

/// Hands the engine's streak after a done to the back end's copy of it; does nothing once that
/// copy is gone (the app shutting down).
class StreakSyncRecorder : public StreakRecorder
{
public:
    explicit StreakSyncRecorder(StreakSyncManager& sync);

    QCoro::Task<> recordCompletion(int currentStreak, QDateTime completedAt,
                                   std::optional<QDateTime> streakStartDate) override;

private:
    QPointer<StreakSyncManager> m_sync;
};

} // namespace ovra
