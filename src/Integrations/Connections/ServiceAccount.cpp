#include "ServiceAccount.h"

#include "CloudTimestamp.h"
#include "Json.h"

namespace ovra {

ServiceAccount ServiceAccount::fromJson(const QJsonObject& o, const QString& service)
{
    using json::optionalString;
    ServiceAccount a;
    a.id = json::requireUuid(o, QStringLiteral("id"));
    a.userId = json::requireUuid(o, QStringLiteral("user_id"));
    a.serviceUserId = json::requireString(o, service + QStringLiteral("_user_id"));
    a.serviceUserName = optionalString(o, service + QStringLiteral("_user_name"));
    a.serviceUserEmail = optionalString(o, service + QStringLiteral("_user_email"));
    a.tokenType = optionalString(o, QStringLiteral("token_type"));
    a.scope = optionalString(o, QStringLiteral("scope"));
    a.createdAt = cloudTimestamp::require(o, QStringLiteral("created_at"));
    a.updatedAt = cloudTimestamp::require(o, QStringLiteral("updated_at"));
    a.lastSyncAt = cloudTimestamp::optional(o, QStringLiteral("last_sync_at"));
    return a;
}

} // namespace ovra
