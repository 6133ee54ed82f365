#pragma once

namespace ovra {

/// The streak number the Today header shows.
class TodayStreakSource
{
public:
    virtual ~TodayStreakSource() = default;
    /// Reads the decisions (and may update the back end's copy), so callers keep calls rare.
    virtual int currentStreak() = 0;
};

} // namespace ovra
