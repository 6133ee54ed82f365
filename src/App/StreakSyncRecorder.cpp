#include "StreakSyncRecorder.h"

#include "StreakSyncManager.h"

namespace ovra {

StreakSyncRecorder::StreakSyncRecorder(StreakSyncManager& sync) : m_sync(&sync) {}

QCoro::Task<> StreakSyncRecorder::recordCompletion(int currentStreak, QDateTime completedAt,
                                                   std::optional<QDateTime> streakStartDate)
{
    if (m_sync)
        co_await m_sync->recordCompletion(currentStreak, std::move(completedAt),
                                          std::move(streakStartDate));
}

} // namespace ovra
