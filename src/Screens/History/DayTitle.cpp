#include "DayTitle.h"

#include "Clock.h"
#include "Text.h"

#include <QLocale>

namespace ovra {

QString DayTitle::of(const QDateTime& day, const Clock& clock, Neighbour neighbour)
{
    const QDate date = clock.local(day).date();
    const QDate today = clock.today();
    if (date == today)
        return QStringLiteral("Today");
    if (neighbour == Neighbour::yesterday && date == today.addDays(-1))
        return QStringLiteral("Yesterday");
    if (neighbour == Neighbour::tomorrow && date == today.addDays(1))
        return QStringLiteral("Tomorrow");
    return QLocale().toString(date, QStringLiteral("dddd, MMM d"));
}

QString DayTitle::timeOfDay(const QDateTime& t, const Clock& clock)
{
    return text::shortTime(clock.local(t).time());
}

} // namespace ovra
