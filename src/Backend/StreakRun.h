#pragma once

#include <QDate>

namespace ovra {

/// A streak as days: `count` consecutive days with a done, the last of them `lastDay` (days of
/// the calendar of the machine that counted them). A count below 1 or no day is no streak.
struct StreakRun
{
    int count = 0;
    QDate lastDay;

    bool isEmpty() const { return count < 1 || !lastDay.isValid(); }
    QDate firstDay() const { return lastDay.addDays(1 - count); }
    /// The streak both runs make together, ending on the later last day: the earlier run continues
    /// the later when it reaches the day before the later began, or into it.
    StreakRun joinedWith(const StreakRun& other) const;
    /// Whether a row holding `row` takes this run: a later last day, or a longer streak the same
    /// day (an earlier day would take the row back).
    bool isAheadOf(const StreakRun& row) const;

    bool operator==(const StreakRun&) const = default;
};

} // namespace ovra
