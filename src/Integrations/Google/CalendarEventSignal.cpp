#include "CalendarEventSignal.h"

#include "Clock.h"
#include "Json.h"

namespace ovra::calendar {
namespace {

const QString kPrimaryCalendar = QStringLiteral("primary");

// The user is invited and has not answered yet.
bool awaitsOwnAnswer(const QList<EventAttendee>& attendees)
{
    for (const EventAttendee& attendee : attendees) {
        if (attendee.isSelf.value_or(false) &&
            attendee.responseStatus == QStringLiteral("needsAction"))
            return true;
    }
    return false;
}

} // namespace

std::optional<QDateTime> eventStart(const CalendarEvent& event, const Clock& clock)
{
    if (!event.start)
        return std::nullopt;
    // A timed event never falls back to its date: a dateTime that does not read is no start.
    if (event.start->dateTime)
        return json::parseTimestamp(*event.start->dateTime);
    if (event.start->date) {
        if (const std::optional<QDate> day = json::parseDateOnly(*event.start->date))
            return clock.startOfDay(*day);
    }
    return std::nullopt;
}

Signal signalFromEvent(const CalendarEvent& event, const QString& accountId, const Clock& clock)
{
    const std::optional<QDateTime> start = eventStart(event, clock);
    Signal s;
    s.key = DecisionKey{SignalSource::calendar, accountId,
                        kPrimaryCalendar + QLatin1Char(':') + event.id, std::nullopt};
    s.source = SignalSource::calendar;
    s.title = event.summary.value_or(QStringLiteral("No Title"));
    s.snippet = event.description;
    s.timestamp = start.value_or(clock.now());
    if (event.attendees) {
        for (const EventAttendee& attendee : *event.attendees) {
            if (attendee.email)
                s.participants.append(*attendee.email);
            else if (attendee.displayName)
                s.participants.append(*attendee.displayName);
        }
        s.requiresResponse = awaitsOwnAnswer(*event.attendees);
    }
    if (event.htmlLink) {
        const QUrl url(*event.htmlLink, QUrl::StrictMode);
        if (url.isValid() && !url.isRelative())
            s.url = url;
    }
    s.meetingDate = start;
    s.sourceId = event.id;
    s.sourceThreadId = kPrimaryCalendar;
    return s;
}

} // namespace ovra::calendar
