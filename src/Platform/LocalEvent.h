#pragma once

#include "LocalCalendar.h"
#include "LocalParticipant.h"

#include <QDateTime>
#include <QList>
#include <optional>

namespace ovra {

/// One occurrence of a local calendar event.
struct LocalEvent
{
    /// The event's UID; for an occurrence of a recurring event the UID, "/" and the
    /// occurrence's original start, so each occurrence has an identity of its own.
    QString identifier;
    std::optional<QString> title;
    LocalCalendar calendar;
    std::optional<QString> location;
    QDateTime start;
    QDateTime end;
    bool isAllDay = false;
    QList<LocalParticipant> attendees;
};

} // namespace ovra
