#include "UpcomingEvent.h"

#include "LocalEvent.h"

#include <QUuid>

namespace ovra {

UpcomingEvent UpcomingEvent::from(const LocalEvent& event, const QDateTime& now)
{
    UpcomingEvent out;
    out.id = QStringLiteral("apple_") + (event.identifier.isEmpty()
                                             ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                             : event.identifier);
    out.title = event.title.value_or(QStringLiteral("Untitled Event"));
    out.startDate = event.start.isValid() ? event.start : now;
    out.endDate = event.end.isValid() ? event.end : now;
    out.location = event.location;
    if (!event.isAllDay && event.start.isValid() && event.end.isValid())
        out.durationMinutes = event.start.secsTo(event.end) / 60;
    return out;
}

} // namespace ovra
