#include "FuzzTarget.h"

#include "ICalendarFile.h"

namespace ovra::fuzz {

// A calendar file as another program may have written it: read, expanded over a week, and
// its tasks listed.
void fuzzICalendar(QByteArrayView input)
{
    auto file = ICalendarFile::parse(input.toByteArray(), QStringLiteral("/nonexistent/fuzz.ics"));
    if (!file)
        return;
    const ICalendarFile::Context context{LocalCalendar{QStringLiteral("fuzz"),
                                                       QStringLiteral("Fuzz"),
                                                       QStringLiteral("/nonexistent")},
                                         QTimeZone("Europe/Berlin"),
                                         {QStringLiteral("me@example.com")}};
    const QDateTime start(QDate(2026, 3, 2), QTime(0, 0), Qt::UTC);
    const QDateTime end = start.addDays(7);
    const QList<LocalEvent> events = file->events(context, start, end);
    for (qsizetype i = 0; i < events.size(); ++i) {
        const LocalEvent& event = events[i];
        require(event.start.isValid() && event.end.isValid(), "occurrences have valid times");
        require(event.start < end && (event.end > start || event.start >= start),
                "occurrences overlap the window");
        require(i == 0 || events[i - 1].start <= event.start, "occurrences are ordered");
    }
    file->reminders(context);
}

} // namespace ovra::fuzz
