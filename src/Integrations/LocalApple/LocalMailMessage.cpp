#include "LocalMailMessage.h"

#include "Json.h"

namespace ovra {

QJsonObject LocalMailMessage::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("subject"), subject},
                  {QStringLiteral("senderHash"), senderHash},
                  {QStringLiteral("senderDisplay"), senderDisplay},
                  {QStringLiteral("senderAddress"), senderAddress},
                  {QStringLiteral("timestamp"), json::encodeDate(timestamp)},
                  {QStringLiteral("mailboxUrl"), mailboxUrl},
                  {QStringLiteral("isRead"), isRead},
                  {QStringLiteral("isFlagged"), isFlagged},
                  {QStringLiteral("accountType"), mailAccountType::rawValue(accountType)}};
    json::putOptional(o, QStringLiteral("messageId"), messageId);
    json::putOptional(o, QStringLiteral("snippet"), snippet);
    json::putOptional(o, QStringLiteral("conversationId"), conversationId);
    return o;
}

LocalMailMessage LocalMailMessage::fromJson(const QJsonObject& o)
{
    LocalMailMessage m;
    m.id = json::requireString(o, QStringLiteral("id"));
    m.messageId = json::optionalString(o, QStringLiteral("messageId"));
    m.subject = json::requireString(o, QStringLiteral("subject"));
    m.snippet = json::optionalString(o, QStringLiteral("snippet"));
    m.senderHash = json::requireString(o, QStringLiteral("senderHash"));
    m.senderDisplay = json::requireString(o, QStringLiteral("senderDisplay"));
    m.senderAddress = json::requireString(o, QStringLiteral("senderAddress"));
    m.timestamp = json::requireDate(o, QStringLiteral("timestamp"));
    m.conversationId = json::optionalString(o, QStringLiteral("conversationId"));
    m.mailboxUrl = json::requireString(o, QStringLiteral("mailboxUrl"));
    m.isRead = json::requireBool(o, QStringLiteral("isRead"));
    m.isFlagged = json::requireBool(o, QStringLiteral("isFlagged"));
    m.accountType =
        mailAccountType::fromRawValue(json::requireString(o, QStringLiteral("accountType")));
    return m;
}

} // namespace ovra
