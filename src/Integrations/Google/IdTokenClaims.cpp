#include "IdTokenClaims.h"

#include "Json.h"

namespace ovra {

IdTokenClaims IdTokenClaims::fromJson(const QByteArray& bytes)
{
    const QJsonObject o = json::parseObject(bytes);
    IdTokenClaims c;
    c.sub = json::requireString(o, QStringLiteral("sub"));
    c.email = json::optionalString(o, QStringLiteral("email"));
    c.name = json::optionalString(o, QStringLiteral("name"));
    c.picture = json::optionalString(o, QStringLiteral("picture"));
    c.emailVerified = json::optionalBool(o, QStringLiteral("email_verified"));
    c.iss = json::optionalString(o, QStringLiteral("iss"));
    c.aud = json::optionalString(o, QStringLiteral("aud"));
    c.azp = json::optionalString(o, QStringLiteral("azp"));
    c.nonce = json::optionalString(o, QStringLiteral("nonce"));
    c.exp = json::optionalInt(o, QStringLiteral("exp"));
    c.iat = json::optionalInt(o, QStringLiteral("iat"));
    return c;
}

} // namespace ovra
