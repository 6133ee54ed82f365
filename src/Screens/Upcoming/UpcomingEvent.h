#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace ovra {

struct LocalEvent;

/// One row of the Upcoming list.
struct UpcomingEvent
{
    /// "apple_" and the event's identifier, or a fresh UUID when it has none.
    QString id;
    /// "Untitled Event" when the event has no title; an empty title stays empty.
    QString title;
    QDateTime startDate;
    QDateTime endDate;
    std::optional<QString> location;
    /// Whole minutes from start to end, cut towards zero; none for an all-day event or when a
    /// date is missing.
    std::optional<qint64> durationMinutes;

    /// The row of one event occurrence; a missing date reads as `now`.
    static UpcomingEvent from(const LocalEvent& event, const QDateTime& now);
};

} // namespace ovra
