#include "LinearOrganization.h"

#include "CloudTimestamp.h"
#include "Json.h"
#include "ServiceReply.h"

namespace ovra {

LinearOrganization LinearOrganization::fromJson(const QJsonObject& o)
{
    using json::optionalString;
    LinearOrganization r{ServiceAccount::fromJson(o, QStringLiteral("linear"))};
    r.linearOrganizationId = json::requireString(o, QStringLiteral("linear_organization_id"));
    r.linearOrganizationName = optionalString(o, QStringLiteral("linear_organization_name"));
    r.linearOrganizationUrlKey = optionalString(o, QStringLiteral("linear_organization_url_key"));
    r.expiresAt = cloudTimestamp::optional(o, QStringLiteral("expires_at"));
    r.metadata = serviceReply::optionalRecord<LinearMetadata>(
        o, QStringLiteral("metadata"), [](const QJsonObject& m) {
            return LinearMetadata{optionalString(m, QStringLiteral("connected_at"))};
        });
    return r;
}

} // namespace ovra
