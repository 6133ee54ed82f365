#include "SlackUserInfo.h"

#include "Json.h"

namespace ovra {

QJsonObject SlackUserInfo::toJson() const
{
    return {{QStringLiteral("userId"), userId},
            {QStringLiteral("email"), email},
            {QStringLiteral("name"), name},
            {QStringLiteral("teamId"), teamId},
            {QStringLiteral("teamName"), teamName}};
}

SlackUserInfo SlackUserInfo::fromJson(const QJsonObject& o)
{
    return {json::requireString(o, QStringLiteral("userId")),
            json::requireString(o, QStringLiteral("email")),
            json::requireString(o, QStringLiteral("name")),
            json::requireString(o, QStringLiteral("teamId")),
            json::requireString(o, QStringLiteral("teamName"))};
}

} // namespace ovra
