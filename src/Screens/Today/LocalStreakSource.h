#pragma once

#include "TodayStreakSource.h"

namespace ovra {

class StreakCounter;

/// The streak counted from this machine's done decisions alone.
class LocalStreakSource : public TodayStreakSource
{
public:
    explicit LocalStreakSource(StreakCounter& counter);

    int currentStreak() override;

private:
    StreakCounter& m_counter;
};

} // namespace ovra
