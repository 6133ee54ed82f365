#include "SlackConversation.h"

#include "Json.h"

namespace ovra {

SlackConversation SlackConversation::fromJson(const QJsonObject& o)
{
    return {json::requireString(o, QStringLiteral("id")),
            json::optionalString(o, QStringLiteral("name")),
            json::optionalBool(o, QStringLiteral("is_im")),
            json::optionalBool(o, QStringLiteral("is_mpim")),
            json::optionalBool(o, QStringLiteral("is_private")),
            json::optionalBool(o, QStringLiteral("is_member"))};
}

} // namespace ovra
