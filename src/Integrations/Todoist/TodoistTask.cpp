#include "TodoistTask.h"

#include "Json.h"
#include "ServiceReply.h"

#include <QJsonArray>

namespace ovra {
namespace {

QStringList requireStrings(const QJsonObject& o, const QString& key)
{
    QStringList out;
    const QJsonArray list = json::requireArray(o, key);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list.at(i).isString())
            throw DecodeError(key + QStringLiteral("[%1]").arg(i), QStringLiteral("not a string"));
        out.append(list.at(i).toString());
    }
    return out;
}

} // namespace

TodoistTask TodoistTask::fromJson(const QJsonObject& o)
{
    using namespace json;
    TodoistTask t;
    t.id = requireString(o, QStringLiteral("id"));
    t.content = requireString(o, QStringLiteral("content"));
    t.description = optionalString(o, QStringLiteral("description"));
    t.projectId = optionalString(o, QStringLiteral("project_id"));
    t.sectionId = optionalString(o, QStringLiteral("section_id"));
    t.parentId = optionalString(o, QStringLiteral("parent_id"));
    t.order = optionalInt(o, QStringLiteral("order"));
    t.priority = requireInt(o, QStringLiteral("priority"));
    t.due =
        serviceReply::optionalRecord<TodoistDue>(o, QStringLiteral("due"), &TodoistDue::fromJson);
    t.labels = requireStrings(o, QStringLiteral("labels"));
    t.assigneeId = optionalString(o, QStringLiteral("assignee_id"));
    t.assignerId = optionalString(o, QStringLiteral("assigner_id"));
    t.commentCount = optionalInt(o, QStringLiteral("comment_count"));
    t.createdAt = requireString(o, QStringLiteral("created_at"));
    t.creatorId = optionalString(o, QStringLiteral("creator_id"));
    t.url = requireString(o, QStringLiteral("url"));
    t.isCompleted = requireBool(o, QStringLiteral("is_completed"));
    return t;
}

QJsonObject TodoistTask::toJson() const
{
    using json::putOptional;
    const auto integer = [](qint64 v) { return QJsonValue(v); };
    QJsonObject o{{QStringLiteral("id"), id}, {QStringLiteral("content"), content}};
    putOptional(o, QStringLiteral("description"), description);
    putOptional(o, QStringLiteral("project_id"), projectId);
    putOptional(o, QStringLiteral("section_id"), sectionId);
    putOptional(o, QStringLiteral("parent_id"), parentId);
    putOptional(o, QStringLiteral("order"), order, integer);
    o.insert(QStringLiteral("priority"), priority);
    putOptional(o, QStringLiteral("due"), due, [](const TodoistDue& d) { return d.toJson(); });
    o.insert(QStringLiteral("labels"), QJsonArray::fromStringList(labels));
    putOptional(o, QStringLiteral("assignee_id"), assigneeId);
    putOptional(o, QStringLiteral("assigner_id"), assignerId);
    putOptional(o, QStringLiteral("comment_count"), commentCount, integer);
    o.insert(QStringLiteral("created_at"), createdAt);
    putOptional(o, QStringLiteral("creator_id"), creatorId);
    o.insert(QStringLiteral("url"), url);
    o.insert(QStringLiteral("is_completed"), isCompleted);
    return o;
}

} // namespace ovra
