#include "SlackHistoryMessage.h"

#include "Json.h"

namespace ovra {

SlackHistoryMessage SlackHistoryMessage::fromJson(const QJsonObject& o)
{
    return {json::optionalString(o, QStringLiteral("type")),
            json::optionalString(o, QStringLiteral("subtype")),
            json::optionalString(o, QStringLiteral("user")),
            json::requireString(o, QStringLiteral("text")),
            json::requireString(o, QStringLiteral("ts")),
            json::optionalString(o, QStringLiteral("thread_ts"))};
}

} // namespace ovra
