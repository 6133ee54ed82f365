#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <optional>

namespace ovra {

/// Stores the user's daily streak in the back end after a done. Never throws.
class StreakRecorder
{
public:
    virtual ~StreakRecorder() = default;
    /// `currentStreak` and `streakStartDate` as of the day of the done made at `completedAt`.
    virtual QCoro::Task<> recordCompletion(int currentStreak, QDateTime completedAt,
                                           std::optional<QDateTime> streakStartDate) = 0;
};

} // namespace ovra
