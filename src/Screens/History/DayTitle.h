#pragma once

#include <QDateTime>
#include <QString>

namespace ovra {

class Clock;

/// Section titles of the day lists: "Today", the neighbour day's word, or the date as
/// "Monday, Mar 3" in the user's locale.
struct DayTitle
{
    /// Which neighbour of today has a word of its own.
    enum class Neighbour
    {
        yesterday,
        tomorrow,
    };

    /// The title of the local day that holds `day`, as the clock's time zone sees it.
    static QString of(const QDateTime& day, const Clock& clock, Neighbour neighbour);
    /// The time of day of `t` in the locale's short style, without the date.
    static QString timeOfDay(const QDateTime& t, const Clock& clock);
};

} // namespace ovra
