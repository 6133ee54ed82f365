#include "TokenResponse.h"

#include "Json.h"

namespace ovra {

TokenResponse TokenResponse::fromJson(const QByteArray& body, bool requireIdToken)
{
    const QJsonObject o = json::parseObject(body);
    TokenResponse r;
    r.accessToken = json::requireString(o, QStringLiteral("access_token"));
    r.refreshToken = json::optionalString(o, QStringLiteral("refresh_token"));
    r.expiresIn = json::requireInt(o, QStringLiteral("expires_in"));
    r.tokenType = json::requireString(o, QStringLiteral("token_type"));
    r.scope = json::optionalString(o, QStringLiteral("scope"));
    if (requireIdToken)
        r.idToken = json::requireString(o, QStringLiteral("id_token"));
    return r;
}

OAuthTokens TokenResponse::toTokens(const QDateTime& now,
                                    const std::optional<QString>& sentRefreshToken) const
{
    return {accessToken, refreshToken ? refreshToken : sentRefreshToken, now.addSecs(expiresIn),
            tokenType};
}

} // namespace ovra
