#include "TodoistProject.h"

#include "Json.h"

namespace ovra {

TodoistProject TodoistProject::fromJson(const QJsonObject& o)
{
    using namespace json;
    TodoistProject p;
    p.id = requireString(o, QStringLiteral("id"));
    p.name = requireString(o, QStringLiteral("name"));
    p.color = optionalString(o, QStringLiteral("color"));
    p.parentId = optionalString(o, QStringLiteral("parent_id"));
    p.order = optionalInt(o, QStringLiteral("order"));
    p.commentCount = optionalInt(o, QStringLiteral("comment_count"));
    p.isShared = requireBool(o, QStringLiteral("is_shared"));
    p.isFavorite = requireBool(o, QStringLiteral("is_favorite"));
    p.isInboxProject = requireBool(o, QStringLiteral("is_inbox_project"));
    p.isTeamInbox = requireBool(o, QStringLiteral("is_team_inbox"));
    p.viewStyle = optionalString(o, QStringLiteral("view_style"));
    p.url = requireString(o, QStringLiteral("url"));
    return p;
}

QJsonObject TodoistProject::toJson() const
{
    using json::putOptional;
    const auto integer = [](qint64 v) { return QJsonValue(v); };
    QJsonObject o{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    putOptional(o, QStringLiteral("color"), color);
    putOptional(o, QStringLiteral("parent_id"), parentId);
    putOptional(o, QStringLiteral("order"), order, integer);
    putOptional(o, QStringLiteral("comment_count"), commentCount, integer);
    o.insert(QStringLiteral("is_shared"), isShared);
    o.insert(QStringLiteral("is_favorite"), isFavorite);
    o.insert(QStringLiteral("is_inbox_project"), isInboxProject);
    o.insert(QStringLiteral("is_team_inbox"), isTeamInbox);
    putOptional(o, QStringLiteral("view_style"), viewStyle);
    o.insert(QStringLiteral("url"), url);
    return o;
}

} // namespace ovra
