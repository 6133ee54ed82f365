#pragma once

#include <QByteArray>
#include <optional>

namespace ovra {

/// Which of an account's tasks a sync asks Todoist for.
struct TodoistAccountSettings
{
    bool showDueToday = true;
    /// Todoist's P1 and P2.
    bool showHighPriority = true;
    /// Every active task; the two switches above are then not consulted.
    bool showAllTasks = false;
    /// Noted only: the task lists hold active tasks alone.
    bool showCompleted = false;

    /// The four keys, always all written.
    QByteArray toJson() const;
    /// None unless all four keys hold booleans.
    static std::optional<TodoistAccountSettings> fromJson(const QByteArray& data);

    friend bool operator==(const TodoistAccountSettings&, const TodoistAccountSettings&) = default;
};

} // namespace ovra
