#include "LinearOrganization.h"

#include "CloudTimestamp.h"
#include "Json.h"
#include "ServiceReply.h"

namespace ovra {

LinearOrganization LinearOrganization::fromJson(const QJsonObject& o)
{
    using json::optionalString;
    LinearOrganization r;
    r.id = json::requireUuid(o, QStringLiteral("id"));
    r.userId = json::requireUuid(o, QStringLiteral("user_id"));
    r.linearUserId = json::requireString(o, QStringLiteral("linear_user_id"));
    r.linearUserName = optionalString(o, QStringLiteral("linear_user_name"));
    r.linearUserEmail = optionalString(o, QStringLiteral("linear_user_email"));
    r.linearOrganizationId = json::requireString(o, QStringLiteral("linear_organization_id"));
    r.linearOrganizationName = optionalString(o, QStringLiteral("linear_organization_name"));
    r.linearOrganizationUrlKey = optionalString(o, QStringLiteral("linear_organization_url_key"));
    r.tokenType = optionalString(o, QStringLiteral("token_type"));
    r.scope = optionalString(o, QStringLiteral("scope"));
    r.expiresAt = cloudTimestamp::optional(o, QStringLiteral("expires_at"));
    r.metadata = serviceReply::optionalRecord<LinearMetadata>(
        o, QStringLiteral("metadata"), [](const QJsonObject& m) {
            return LinearMetadata{optionalString(m, QStringLiteral("connected_at"))};
        });
    r.createdAt = cloudTimestamp::require(o, QStringLiteral("created_at"));
    r.updatedAt = cloudTimestamp::require(o, QStringLiteral("updated_at"));
    r.lastSyncAt = cloudTimestamp::optional(o, QStringLiteral("last_sync_at"));
    return r;
}

} // namespace ovra
