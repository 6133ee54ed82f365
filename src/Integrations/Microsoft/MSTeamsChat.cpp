#include "MSTeamsChat.h"

#include "GraphDate.h"
#include "GraphReply.h"

namespace ovra {

using json::optionalString;

ChatUser ChatUser::fromJson(const QJsonObject& o)
{
    return {optionalString(o, QStringLiteral("id")),
            optionalString(o, QStringLiteral("displayName"))};
}

ChatMessageFrom ChatMessageFrom::fromJson(const QJsonObject& o)
{
    return {graphReply::optionalRecord<ChatUser>(o, QStringLiteral("user"), &ChatUser::fromJson)};
}

MSMessageBody MSMessageBody::fromJson(const QJsonObject& o)
{
    return {optionalString(o, QStringLiteral("contentType")),
            optionalString(o, QStringLiteral("content"))};
}

MSChatMessagePreview MSChatMessagePreview::fromJson(const QJsonObject& o)
{
    return {optionalString(o, QStringLiteral("id")),
            graphDate::optional(o, QStringLiteral("createdDateTime")),
            graphReply::optionalRecord<MSMessageBody>(o, QStringLiteral("body"),
                                                      &MSMessageBody::fromJson),
            graphReply::optionalRecord<ChatMessageFrom>(o, QStringLiteral("from"),
                                                        &ChatMessageFrom::fromJson)};
}

MSTeamsChat MSTeamsChat::fromJson(const QJsonObject& o)
{
    MSTeamsChat c;
    c.id = json::requireString(o, QStringLiteral("id"));
    c.topic = optionalString(o, QStringLiteral("topic"));
    c.chatType = optionalString(o, QStringLiteral("chatType"));
    c.createdDateTime = graphDate::optional(o, QStringLiteral("createdDateTime"));
    c.lastUpdatedDateTime = graphDate::optional(o, QStringLiteral("lastUpdatedDateTime"));
    c.lastMessagePreview = graphReply::optionalRecord<MSChatMessagePreview>(
        o, QStringLiteral("lastMessagePreview"), &MSChatMessagePreview::fromJson);
    c.webUrl = optionalString(o, QStringLiteral("webUrl"));
    return c;
}

} // namespace ovra
