#pragma once

#include "CalendarEvent.h"
#include "Signal.h"

#include <QDateTime>
#include <optional>

namespace ovra {

class Clock;

/// How a Google Calendar event becomes a signal.
namespace calendar {

/// When the event starts: its RFC 3339 dateTime, else local midnight (in `clock`'s zone) of its
/// all-day date; none when neither reads.
std::optional<QDateTime> eventStart(const CalendarEvent& event, const Clock& clock);

/// The signal of `event` in the primary calendar of account `accountId` (upper-case UUID
/// text). An event without a readable start is stamped with the time of mapping.
Signal signalFromEvent(const CalendarEvent& event, const QString& accountId, const Clock& clock);

} // namespace calendar
} // namespace ovra
