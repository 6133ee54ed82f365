#pragma once

#include <QDateTime>

namespace ovra {

class Clock;
class DecisionLedger;

/// The daily-completion streak from the decision ledger: consecutive calendar days (of the
/// clock's time zone) with at least one done decision, ending today or yesterday.
class StreakTracker
{
public:
    /// The longest streak counted: today and the thirty days before it.
    static constexpr int kMaxStreak = 31;

    StreakTracker(DecisionLedger& ledger, const Clock& clock);

    /// Whether the calendar day holding `date` has a done decision.
    bool hasCompletion(const QDateTime& date) const;
    /// 0 to kMaxStreak; a day without completion today does not break the streak yet.
    int calculateStreak() const;

private:
    DecisionLedger& m_ledger;
    const Clock& m_clock;
};

} // namespace ovra
