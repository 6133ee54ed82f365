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
    return streakOn(m_clock.today());
}

int StreakCounter::streakOn(const QDate& today)
{
    // Until today holds a done, the streak runs through yesterday.
    return runEndingOn(hasCompletion(today) ? today : today.addDays(-1));
}

int StreakCounter::runEndingOn(const QDate& day)
{
    const QDate oldest = m_clock.today().addDays(-kLookBackDays);
    int run = 0;
    for (QDate d = day; d >= oldest && hasCompletion(d); d = d.addDays(-1))
        ++run;
    return run;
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

std::optional<QDateTime> StreakCounter::streakStartDate(int streak, const QDate& lastDay) const
{
    if (streak < 1)
        return std::nullopt;
    return m_clock.startOfDay(lastDay.addDays(1 - streak));
}

} // namespace ovra
