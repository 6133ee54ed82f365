#include "MSTeamsChat.h"

#include "GraphDate.h"
#include "GraphReply.h"
#include "HtmlToText.h"

namespace ovra {

using json::optionalString;

namespace {

// Far more than a preview shows: the conversion stops there.
constexpr qsizetype kMaxText = 4096;

} // namespace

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
                                                        &ChatMessageFrom::fromJson),
            optionalString(o, QStringLiteral("messageType"))};
}

bool MSChatMessagePreview::isSystemEvent() const
{
    // Older answers carry no type, only the event's placeholder body.
    const QString content = body ? body->content.value_or(QString()).trimmed() : QString();
    return messageType == QLatin1String("systemEventMessage") ||
           content == QLatin1String("<systemEventMessage/>");
}

QString MSChatMessagePreview::text() const
{
    if (!body || !body->content)
        return {};
    if (body->contentType &&
        body->contentType->compare(QLatin1String("html"), Qt::CaseInsensitive) == 0)
        return mime::htmlToText(*body->content, kMaxText).trimmed();
    return *body->content;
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
