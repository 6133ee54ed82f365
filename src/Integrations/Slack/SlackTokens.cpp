#include "SlackTokens.h"

#include "Json.h"

namespace ovra {

QJsonObject SlackTokens::toJson() const
{
    return {{QStringLiteral("accessToken"), accessToken},
            {QStringLiteral("teamId"), teamId},
            {QStringLiteral("teamName"), teamName}};
}

SlackTokens SlackTokens::fromJson(const QJsonObject& o)
{
    return {json::requireString(o, QStringLiteral("accessToken")),
            json::requireString(o, QStringLiteral("teamId")),
            json::requireString(o, QStringLiteral("teamName"))};
}

} // namespace ovra
