#include "LocalMessage.h"

#include "Json.h"

namespace ovra {

QJsonObject LocalMessage::toJson() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("text"), text},
            {QStringLiteral("senderHash"), senderHash},
            {QStringLiteral("senderDisplay"), senderDisplay},
            {QStringLiteral("timestamp"), json::encodeDate(timestamp)},
            {QStringLiteral("conversationId"), conversationId},
            {QStringLiteral("isFromMe"), isFromMe},
            {QStringLiteral("isDirectMessage"), isDirectMessage}};
}

LocalMessage LocalMessage::fromJson(const QJsonObject& o)
{
    LocalMessage m;
    m.id = json::requireString(o, QStringLiteral("id"));
    m.text = json::requireString(o, QStringLiteral("text"));
    m.senderHash = json::requireString(o, QStringLiteral("senderHash"));
    m.senderDisplay = json::requireString(o, QStringLiteral("senderDisplay"));
    m.timestamp = json::requireDate(o, QStringLiteral("timestamp"));
    m.conversationId = json::requireString(o, QStringLiteral("conversationId"));
    m.isFromMe = json::requireBool(o, QStringLiteral("isFromMe"));
    m.isDirectMessage = json::requireBool(o, QStringLiteral("isDirectMessage"));
    return m;
}

} // namespace ovra
