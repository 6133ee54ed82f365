#pragma once

// TickTick Open API v1's documented reply shapes, built small: tasks, projects and a project's
// data.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ovra::test {

inline QJsonObject tickTickTask(const QString& id, const QString& projectId, const QString& title,
                                int status = 0, int priority = 0)
{
    return {{"id", id},
            {"projectId", projectId},
            {"title", title},
            {"content", ""},
            {"priority", priority},
            {"status", status},
            {"sortOrder", 12},
            {"createdTime", "2024-03-01T09:00:00.000+0000"},
            {"timeZone", "America/Los_Angeles"}};
}

inline QJsonObject tickTickProject(const QString& id, const QString& name)
{
    return {{"id", id}, {"name", name}, {"color", "#F18181"}, {"kind", "TASK"}};
}

inline QByteArray projectData(const QJsonArray& tasks)
{
    return QJsonDocument(QJsonObject{{"project", QJsonObject{}}, {"tasks", tasks}})
        .toJson(QJsonDocument::Compact);
}

inline QByteArray projectList(const QJsonArray& projects)
{
    return QJsonDocument(projects).toJson(QJsonDocument::Compact);
}

} // namespace ovra::test
