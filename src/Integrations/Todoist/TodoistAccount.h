#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>
#include <optional>

namespace ovra {

/// One row of `todoist_connections` without its token: a connected Todoist account.
struct TodoistAccount
{
    QUuid id;
    QUuid userId;
    QString todoistUserId;
    std::optional<QString> todoistUserName;
    std::optional<QString> todoistUserEmail;
    std::optional<QString> tokenType;
    std::optional<QString> scope;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> lastSyncAt;

    /// The user's name, else the e-mail, else Todoist's user id.
    QString label() const
    {
        return todoistUserName.value_or(todoistUserEmail.value_or(todoistUserId));
    }
    /// Throws DecodeError on a missing, null or mistyped required column.
    static TodoistAccount fromJson(const QJsonObject& o);

    friend bool operator==(const TodoistAccount&, const TodoistAccount&) = default;
};

} // namespace ovra
