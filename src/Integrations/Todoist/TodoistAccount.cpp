#include "TodoistAccount.h"

#include "CloudTimestamp.h"
#include "Json.h"

namespace ovra {

TodoistAccount TodoistAccount::fromJson(const QJsonObject& o)
{
    using json::optionalString;
    TodoistAccount a;
    a.id = json::requireUuid(o, QStringLiteral("id"));
    a.userId = json::requireUuid(o, QStringLiteral("user_id"));
    a.todoistUserId = json::requireString(o, QStringLiteral("todoist_user_id"));
    a.todoistUserName = optionalString(o, QStringLiteral("todoist_user_name"));
    a.todoistUserEmail = optionalString(o, QStringLiteral("todoist_user_email"));
    a.tokenType = optionalString(o, QStringLiteral("token_type"));
    a.scope = optionalString(o, QStringLiteral("scope"));
    a.createdAt = cloudTimestamp::require(o, QStringLiteral("created_at"));
    a.updatedAt = cloudTimestamp::require(o, QStringLiteral("updated_at"));
    a.lastSyncAt = cloudTimestamp::optional(o, QStringLiteral("last_sync_at"));
    return a;
}

} // namespace ovra
