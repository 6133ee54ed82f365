#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QTimeZone>
#include <optional>

namespace ovra {

/// The due information of a Todoist task.
struct TodoistDue
{
    /// The due day, "2024-05-01".
    std::optional<QString> date;
    /// A due time of day: RFC 3339, or without an offset for a time on the user's own clock.
    std::optional<QString> datetime;
    /// Todoist's readable form ("every monday").
    std::optional<QString> string;
    std::optional<QString> timezone;
    bool isRecurring = false;

    /// The due moment: `datetime` when present (a time without an offset is a wall-clock time
    /// in `zone`), else the start of `date` in `zone`; none when the text does not parse.
    std::optional<QDateTime> moment(const QTimeZone& zone) const;

    /// Throws DecodeError on a missing, null or mistyped required key.
    static TodoistDue fromJson(const QJsonObject& o);
    /// Every present field under its key; absent ones are left out.
    QJsonObject toJson() const;

    friend bool operator==(const TodoistDue&, const TodoistDue&) = default;
};

} // namespace ovra
