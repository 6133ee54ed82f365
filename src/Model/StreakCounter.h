#pragma once

#include <QDate>
#include <QDateTime>
#include <optional>

namespace ovra {

class Clock;
class DecisionLedger;

/// The user's daily streak of done decisions, counted from the ledger.
class StreakCounter
{
public:
    /// How far back the count looks, besides today.
    static constexpr int kLookBackDays = 30;

    StreakCounter(DecisionLedger& ledger, const Clock& clock);

    /// Today (when it holds a done) plus each consecutive earlier day holding one; at most 31.
    int calculateStreak();
    /// The same, as of `today`.
    int streakOn(const QDate& today);
    /// The consecutive days holding a done that end on `day`, no further back than the look-back
    /// allows; 0 when `day` holds none.
    int runEndingOn(const QDate& day);
    /// Whether a done decision was made on `day` (in the clock's time zone).
    bool hasCompletion(const QDate& day);
    /// The start of the first day of a streak of `streak` days ending on `lastDay`; none below 1.
    std::optional<QDateTime> streakStartDate(int streak, const QDate& lastDay) const;

private:
    DecisionLedger& m_ledger;
    const Clock& m_clock;
};

} // namespace ovra
