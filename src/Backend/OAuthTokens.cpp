#include "OAuthTokens.h"

#include "Json.h"

#include <QJsonDocument>

namespace ovra {

QByteArray OAuthTokens::toJson() const
{
    QJsonObject o{
        {QStringLiteral("accessToken"), accessToken},
        {QStringLiteral("expiresAt"), json::encodeDate(expiresAt)},
        {QStringLiteral("tokenType"), tokenType},
    };
    json::putOptional(o, QStringLiteral("refreshToken"), refreshToken);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

OAuthTokens OAuthTokens::fromJson(const QByteArray& bytes)
{
    const QJsonObject o = json::parseObject(bytes);
    OAuthTokens t;
    t.accessToken = json::requireString(o, QStringLiteral("accessToken"));
    t.refreshToken = json::optionalString(o, QStringLiteral("refreshToken"));
    t.expiresAt = json::requireDate(o, QStringLiteral("expiresAt"));
    t.tokenType = json::requireString(o, QStringLiteral("tokenType"));
    return t;
}

} // namespace ovra
