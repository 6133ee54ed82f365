#pragma once

// Linear GraphQL's documented reply shapes, built small: issues and the two envelopes.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ovra::test {

inline QJsonObject linearIssue(const QString& id, const QString& title, int priority = 3,
                               const QJsonValue& dueDate = QJsonValue::Null)
{
    return {{"id", id},
            {"identifier", "ENG-" + id},
            {"title", title},
            {"description", QJsonValue::Null},
            {"priority", priority},
            {"priorityLabel", QJsonValue::Null},
            {"url", "https://linear.app/acme/issue/ENG-" + id},
            {"createdAt", "2024-03-01T09:00:00.000Z"},
            {"updatedAt", "2024-03-02T10:30:00Z"},
            {"dueDate", dueDate},
            {"state", QJsonValue::Null},
            {"project", QJsonValue::Null},
            {"team", QJsonObject{{"id", "team-1"}, {"name", "Engineering"}, {"key", "ENG"}}},
            {"assignee", QJsonValue::Null},
            {"creator", QJsonValue::Null}};
}

inline QJsonObject subscribed(QJsonObject issue, const QStringList& subscriberIds)
{
    QJsonArray nodes;
    for (const QString& id : subscriberIds)
        nodes.append(QJsonObject{{"id", id}});
    issue.insert("subscribers", QJsonObject{{"nodes", nodes}});
    return issue;
}

inline QByteArray myIssuesReply(const QJsonArray& issues)
{
    return QJsonDocument(
               QJsonObject{{"data", QJsonObject{{"viewer",
                                                 QJsonObject{{"assignedIssues",
                                                              QJsonObject{{"nodes", issues}}}}}}}})
        .toJson(QJsonDocument::Compact);
}

inline QByteArray involvedIssuesReply(const QString& viewerId, const QJsonArray& issues)
{
    return QJsonDocument(
               QJsonObject{{"data", QJsonObject{{"viewer", QJsonObject{{"id", viewerId}}},
                                                {"issues", QJsonObject{{"nodes", issues}}}}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace ovra::test
