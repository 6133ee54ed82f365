#include "StreakCounter.h"

#include "Clock.h"
#include "DecisionLedger.h"

#include <algorithm>

namespace ovra {

StreakCounter::StreakCounter(DecisionLedger& ledger, const Clock& clock)
    : m_ledger(ledger), m_clock(clock)
{}

int StreakCounter::calculateStreak()
{
    const QDate today = m_clock.today();
    int streak = hasCompletion(today) ? 1 : 0;
    for (int back = 1; back <= kLookBackDays; ++back) {
        if (!hasCompletion(today.addDays(-back)))
            break;
        ++streak;
    }
    return streak;
}

bool StreakCounter::hasCompletion(const QDate& day)
{
    const QDateTime start = m_clock.startOfDay(day);
    const QDateTime next = m_clock.startOfDay(day.addDays(1));
    const QList<Decision> since = m_ledger.decisions(start);
    return std::any_of(since.begin(), since.end(), [&](const Decision& decision) {
        return decision.type == DecisionType::done && decision.timestamp < next;
    });
}

std::optional<QDateTime> StreakCounter::streakStartDate(int streak) const
{
    if (streak < 1)
        return std::nullopt;
    return m_clock.startOfDay(m_clock.today().addDays(1 - streak));
}

} // namespace ovra
