#include "CloudAccountTokens.h"

#include "CloudTimestamp.h"
#include "Json.h"

namespace ovra {

CloudAccountTokens CloudAccountTokens::fromJson(const QJsonObject& row)
{
    CloudAccountTokens t;
    t.id = json::requireUuid(row, QStringLiteral("id"));
    t.accountId = json::requireUuid(row, QStringLiteral("account_id"));
    t.accessTokenEncrypted = json::requireString(row, QStringLiteral("access_token_encrypted"));
    t.refreshTokenEncrypted = json::optionalString(row, QStringLiteral("refresh_token_encrypted"));
    t.tokenType = json::optionalString(row, QStringLiteral("token_type"));
    t.scope = json::optionalString(row, QStringLiteral("scope"));
    t.expiresAt = cloudTimestamp::optional(row, QStringLiteral("expires_at"));
    t.updatedAt = cloudTimestamp::require(row, QStringLiteral("updated_at"));
    return t;
}

QJsonObject CloudAccountTokensInsert::toJson() const
{
    QJsonObject o{
        {QStringLiteral("account_id"), json::uuidString(accountId)},
        {QStringLiteral("access_token_encrypted"), accessTokenEncrypted},
    };
    json::putOptional(o, QStringLiteral("refresh_token_encrypted"), refreshTokenEncrypted);
    json::putOptional(o, QStringLiteral("token_type"), tokenType);
    json::putOptional(o, QStringLiteral("scope"), scope);
    json::putOptional(o, QStringLiteral("expires_at"), expiresAt, cloudTimestamp::write);
    return o;
}

} // namespace ovra
