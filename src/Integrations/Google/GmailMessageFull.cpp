#include "GmailMessageFull.h"

#include "Json.h"

namespace ovra {
namespace {

MessageHeader headerFromJson(const QJsonObject& o)
{
    return {json::requireString(o, QStringLiteral("name")),
            json::requireString(o, QStringLiteral("value"))};
}

MessageBody bodyFromJson(const QJsonObject& o)
{
    return {json::requireInt(o, QStringLiteral("size")),
            json::optionalString(o, QStringLiteral("data"))};
}

void readPart(const QJsonObject& o, GmailPartFull& part);

GmailPartFull partFromJson(const QJsonObject& o)
{
    GmailPartFull part;
    readPart(o, part);
    return part;
}

void readPart(const QJsonObject& o, GmailPartFull& part)
{
    part.mimeType = json::optionalString(o, QStringLiteral("mimeType"));
    const QJsonValue body = o.value(QStringLiteral("body"));
    if (!body.isUndefined() && !body.isNull())
        part.body = bodyFromJson(json::requireObject(o, QStringLiteral("body")));
    const QJsonValue parts = o.value(QStringLiteral("parts"));
    if (!parts.isUndefined() && !parts.isNull())
        part.parts = json::decodeArray<GmailPartFull>(
            json::requireArray(o, QStringLiteral("parts")), partFromJson);
}

} // namespace

GmailMessageFull GmailMessageFull::fromJson(const QByteArray& body)
{
    const QJsonObject o = json::parseObject(body);
    GmailMessageFull message;
    message.id = json::requireString(o, QStringLiteral("id"));
    message.threadId = json::requireString(o, QStringLiteral("threadId"));
    const QJsonObject payload = json::requireObject(o, QStringLiteral("payload"));
    readPart(payload, message.payload);
    message.payload.headers = json::decodeArray<MessageHeader>(
        json::requireArray(payload, QStringLiteral("headers")), headerFromJson);
    return message;
}

} // namespace ovra
