#pragma once

#include "LocalCalendar.h"

#include <QDateTime>
#include <optional>

namespace ovra {

/// A task (VTODO) of a local reminder list.
struct LocalReminder
{
    /// The task's UID (the file's name when the task has none).
    QString identifier;
    std::optional<QString> title;
    LocalCalendar calendar;
    std::optional<QString> notes;
    /// iCalendar scale: 0 none, 1 highest ... 9 lowest.
    int priority = 0;
    /// The due moment; a due date without time is local midnight of that day.
    std::optional<QDateTime> due;
    bool isCompleted = false;
    std::optional<QDateTime> completionDate;
};

} // namespace ovra
