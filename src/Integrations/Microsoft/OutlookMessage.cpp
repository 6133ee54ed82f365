#include "OutlookMessage.h"

#include "GraphDate.h"
#include "GraphReply.h"

namespace ovra {

using json::optionalBool;
using json::optionalString;

EmailAddressDetail EmailAddressDetail::fromJson(const QJsonObject& o)
{
    return {optionalString(o, QStringLiteral("name")),
            optionalString(o, QStringLiteral("address"))};
}

EmailRecipient EmailRecipient::fromJson(const QJsonObject& o)
{
    return {graphReply::optionalRecord<EmailAddressDetail>(o, QStringLiteral("emailAddress"),
                                                           &EmailAddressDetail::fromJson)};
}

MessageFlag MessageFlag::fromJson(const QJsonObject& o)
{
    return {optionalString(o, QStringLiteral("flagStatus"))};
}

OutlookMessage OutlookMessage::fromJson(const QJsonObject& o)
{
    OutlookMessage m;
    m.id = json::requireString(o, QStringLiteral("id"));
    m.subject = optionalString(o, QStringLiteral("subject"));
    m.bodyPreview = optionalString(o, QStringLiteral("bodyPreview"));
    m.from = graphReply::optionalRecord<EmailAddress>(o, QStringLiteral("from"),
                                                      &EmailRecipient::fromJson);
    m.toRecipients = graphReply::optionalList<EmailRecipient>(o, QStringLiteral("toRecipients"),
                                                              &EmailRecipient::fromJson);
    m.ccRecipients = graphReply::optionalList<EmailRecipient>(o, QStringLiteral("ccRecipients"),
                                                              &EmailRecipient::fromJson);
    m.receivedDateTime = graphDate::require(o, QStringLiteral("receivedDateTime"));
    m.importance = optionalString(o, QStringLiteral("importance"));
    m.hasAttachments = optionalBool(o, QStringLiteral("hasAttachments"));
    m.isRead = optionalBool(o, QStringLiteral("isRead"));
    m.webLink = optionalString(o, QStringLiteral("webLink"));
    m.flag =
        graphReply::optionalRecord<MessageFlag>(o, QStringLiteral("flag"), &MessageFlag::fromJson);
    return m;
}

} // namespace ovra
