#pragma once

#include "Reminder.h"
#include "SignalNote.h"

#include <optional>

namespace ovra {

/// What came of a note written on an item: a plain note, a question for a time, or a reminder.
struct ProcessNoteResult
{
    /// The note as stored.
    SignalNote note;
    std::optional<Reminder> reminder;
    bool needsClarification = false;
    std::optional<QString> clarificationPrompt;
    /// The reminder's notification was added; without it the reminder cannot fire.
    bool notificationScheduled = false;
    /// False when the store could not be written: nothing of the note or reminder was kept.
    bool saved = true;
};

} // namespace ovra
