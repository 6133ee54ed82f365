#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace ovra {

/// The parser's answer for one note.
struct ReminderParseResult
{
    /// The note asks for a reminder.
    bool hasReminderIntent = false;
    /// When it fires; only a time that is not in the past.
    std::optional<QDateTime> triggerTime;
    /// What to be reminded of; present exactly when hasReminderIntent is.
    std::optional<QString> intentSummary;
    /// The caller has to ask the user for a time.
    bool needsClarification = false;
    /// The question; present exactly when needsClarification is.
    std::optional<QString> clarificationPrompt;

    bool operator==(const ReminderParseResult&) const = default;
};

} // namespace ovra
