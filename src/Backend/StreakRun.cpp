#include "StreakRun.h"

#include <algorithm>

namespace ovra {

StreakRun StreakRun::joinedWith(const StreakRun& other) const
{
    if (other.isEmpty())
        return *this;
    if (isEmpty())
        return other;
    const bool laterIsThis = lastDay >= other.lastDay;
    const StreakRun& later = laterIsThis ? *this : other;
    const StreakRun& earlier = laterIsThis ? other : *this;
    const int gap = int(earlier.lastDay.daysTo(later.lastDay));
    // A day without a done between them ends the earlier streak.
    if (gap > later.count)
        return later;
    return {std::max(later.count, earlier.count + gap), later.lastDay};
}

bool StreakRun::isAheadOf(const StreakRun& row) const
{
    if (isEmpty())
        return false;
    if (!row.lastDay.isValid())
        return true;
    return lastDay > row.lastDay || (lastDay == row.lastDay && count > row.count);
}

} // namespace ovra
