#include "StreakTracker.h"

#include "Clock.h"
#include "DecisionLedger.h"

namespace ovra {

StreakTracker::StreakTracker(DecisionLedger& ledger, const Clock& clock)
    : m_ledger(ledger), m_clock(clock)
{}

bool StreakTracker::hasCompletion(const QDateTime& date) const
{
    const QDateTime start = m_clock.startOfDay(date);
    // The next calendar day's start, so days of 23 or 25 hours count whole.
    const QDateTime end = m_clock.startOfDay(m_clock.local(start).date().addDays(1));
    if (!start.isValid() || !end.isValid())
        return false;
    for (const Decision& d : m_ledger.decisions(start)) {
        if (d.type == DecisionType::done && d.timestamp < end)
            return true;
    }
    return false;
}

int StreakTracker::calculateStreak() const
{
    const QDate today = m_clock.today();
    int count = hasCompletion(m_clock.startOfDay(today)) ? 1 : 0;
    for (int offset = 1; offset < kMaxStreak; ++offset) {
        const QDateTime day = m_clock.startOfDay(today.addDays(-offset));
        if (!day.isValid() || !hasCompletion(day))
            return count;
        ++count;
    }
    return count;
}

} // namespace ovra
