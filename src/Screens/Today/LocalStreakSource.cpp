#include "LocalStreakSource.h"

#include "StreakCounter.h"

namespace ovra {

LocalStreakSource::LocalStreakSource(StreakCounter& counter) : m_counter(counter) {}

int LocalStreakSource::currentStreak()
{
    return m_counter.calculateStreak();
}

} // namespace ovra
