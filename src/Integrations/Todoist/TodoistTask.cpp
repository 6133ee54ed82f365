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

} // namespace ovra
