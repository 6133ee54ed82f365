#pragma once

// Todoist REST v2's documented reply shapes, built small: tasks with their due object and
// projects.

#include "TodoistAccount.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ovra::test {

inline QJsonObject todoistTask(const QString& id, const QString& content, int priority = 1,
                               const QJsonValue& due = QJsonValue::Null,
                               const QString& projectId = QStringLiteral("2203306141"))
{
    return {{"id", id},
            {"content", content},
            {"description", ""},
            {"project_id", projectId},
            {"section_id", QJsonValue::Null},
            {"parent_id", QJsonValue::Null},
            {"order", 1},
            {"priority", priority},
            {"due", due},
            {"labels", QJsonArray{}},
            {"assignee_id", QJsonValue::Null},
            {"assigner_id", QJsonValue::Null},
            {"comment_count", 0},
            {"created_at", "2024-04-29T09:30:00.123456Z"},
            {"creator_id", "2671355"},
            {"url", "https://todoist.com/showTask?id=" + id},
            {"is_completed", false}};
}

inline QJsonObject todoistDue(const QString& date, const QJsonValue& datetime = QJsonValue::Null,
                              bool recurring = false)
{
    return {{"date", date},
            {"datetime", datetime},
            {"string", "tomorrow"},
            {"timezone", QJsonValue::Null},
            {"is_recurring", recurring}};
}

inline QJsonObject todoistProject(const QString& id, const QString& name)
{
    return {{"id", id},
            {"name", name},
            {"color", "charcoal"},
            {"parent_id", QJsonValue::Null},
            {"order", 1},
            {"comment_count", 0},
            {"is_shared", false},
            {"is_favorite", false},
            {"is_inbox_project", false},
            {"is_team_inbox", false},
            {"view_style", "list"},
            {"url", "https://todoist.com/showProject?id=" + id}};
}

inline QByteArray jsonArray(const QJsonArray& items)
{
    return QJsonDocument(items).toJson(QJsonDocument::Compact);
}

inline TodoistAccount todoistAccount()
{
    TodoistAccount a;
    a.id = QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555"));
    a.userId = QUuid::createUuid();
    a.serviceUserId = QStringLiteral("2671355");
    a.serviceUserName = QStringLiteral("Ada");
    return a;
}

} // namespace ovra::test
