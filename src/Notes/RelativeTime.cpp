#include "RelativeTime.h"

#include <cstdlib>

namespace ovra::notes {
namespace {

struct Unit
{
    qint64 seconds;
    const char* singular;
    const char* plural;
    const char* abbreviation; // nullptr: spelled out
};

constexpr Unit kUnits[] = {
    {365 * 86400, "year", "years", "yr."}, {30 * 86400, "month", "months", "mo."},
    {7 * 86400, "week", "weeks", "wk."},   {86400, "day", "days", nullptr},
    {3600, "hour", "hours", "hr."},        {60, "minute", "minutes", "min."},
    {1, "second", "seconds", "sec."},
};

} // namespace

QString relativeTime(const QDateTime& t, const QDateTime& now, bool abbreviated)
{
    const qint64 delta = now.secsTo(t);
    const qint64 magnitude = std::llabs(delta);
    const Unit* unit = &kUnits[std::size(kUnits) - 1];
    for (const Unit& u : kUnits) {
        if (magnitude >= u.seconds) {
            unit = &u;
            break;
        }
    }
    const qint64 count = magnitude / unit->seconds;
    const char* name = abbreviated && unit->abbreviation ? unit->abbreviation
                       : count == 1                      ? unit->singular
                                                         : unit->plural;
    const QString amount = QString::number(count) + QLatin1Char(' ') + QLatin1String(name);
    return delta > 0 ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

} // namespace ovra::notes
