#pragma once

#include "TodoistDue.h"

#include <QStringList>

namespace ovra {

/// One active task of Todoist's task list.
struct TodoistTask
{
    QString id;
    /// The title.
    QString content;
    std::optional<QString> description;
    std::optional<QString> projectId;
    std::optional<QString> sectionId;
    std::optional<QString> parentId;
    std::optional<qint64> order;
    /// 1 (normal) to 4 (urgent, shown as P1).
    qint64 priority = 1;
    std::optional<TodoistDue> due;
    QStringList labels;
    std::optional<QString> assigneeId;
    std::optional<QString> assignerId;
    std::optional<qint64> commentCount;
    /// As Todoist sent it; read as a date by the source.
    QString createdAt;
    std::optional<QString> creatorId;
    QString url;
    bool isCompleted = false;

    /// The due moment in the user's `zone` (see TodoistDue::moment).
    std::optional<QDateTime> dueDate(const QTimeZone& zone) const
    {
        return due ? due->moment(zone) : std::nullopt;
    }

    /// Throws DecodeError on a missing, null or mistyped required key.
    static TodoistTask fromJson(const QJsonObject& o);
    /// Every present field under its key; absent ones are left out.
    QJsonObject toJson() const;

    friend bool operator==(const TodoistTask&, const TodoistTask&) = default;
};

} // namespace ovra
