#pragma once

#include "ReminderStatus.h"
#include "SignalSource.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace ovra {

/// A dated request to be reminded about an item; only `status` and `shown` change after
/// creation.
struct Reminder
{
    /// Upper-case UUID text.
    QString id;
    /// The id of the item the note was written on.
    QString sourceSignalId;
    QString sourceSignalTitle;
    /// Any item source; older records hold one of gmail, calendar, slack and message.
    SignalSource sourceType = SignalSource::gmail;
    QString noteText;
    QString intentSummary;
    QDateTime triggerTime;
    ReminderStatus status = ReminderStatus::pending;
    QDateTime createdAt;
    /// The desktop showed its notification. Launches bring back only a past reminder never
    /// shown.
    bool shown = false;

    /// The nine fields, dates as seconds since 2001-01-01, and "shown" once it is true.
    QJsonObject toJson() const;
    /// Throws DecodeError when a field is missing, of the wrong type or an unknown raw value;
    /// "shown" may be missing (records written before it was kept).
    static Reminder fromJson(const QJsonObject& object);

    bool operator==(const Reminder&) const = default;
};

} // namespace ovra
