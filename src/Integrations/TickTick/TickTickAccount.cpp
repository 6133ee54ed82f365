#include "TickTickAccount.h"

#include "CloudTimestamp.h"
#include "Json.h"

namespace ovra {

TickTickAccount TickTickAccount::fromJson(const QJsonObject& o)
{
    using json::optionalString;
    TickTickAccount a;
    a.id = json::requireUuid(o, QStringLiteral("id"));
    a.userId = json::requireUuid(o, QStringLiteral("user_id"));
    a.tickTickUserId = json::requireString(o, QStringLiteral("ticktick_user_id"));
    a.tickTickUserName = optionalString(o, QStringLiteral("ticktick_user_name"));
    a.tickTickUserEmail = optionalString(o, QStringLiteral("ticktick_user_email"));
    a.tokenType = optionalString(o, QStringLiteral("token_type"));
    a.scope = optionalString(o, QStringLiteral("scope"));
    a.createdAt = cloudTimestamp::require(o, QStringLiteral("created_at"));
    a.updatedAt = cloudTimestamp::require(o, QStringLiteral("updated_at"));
    a.lastSyncAt = cloudTimestamp::optional(o, QStringLiteral("last_sync_at"));
    return a;
}

} // namespace ovra
