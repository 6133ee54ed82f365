#include "CompletedItem.h"

#include "Decision.h"
#include "Json.h"

namespace ovra {

CompletedItem CompletedItem::fromDecision(const Decision& decision)
{
    CompletedItem item;
    item.id = json::uuidString(decision.id);
    item.title = decision.signalTitle;
    item.source = itemSourceFromRawValue(rawValue(decision.key.source)).value_or(ItemSource::gmail);
    item.completedAt = decision.timestamp;
    item.snippet = decision.signalSnippet;
    item.participants = decision.participants;
    return item;
}

QJsonObject CompletedItem::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("title"), title},
                  {QStringLiteral("source"), rawValue(source)},
                  {QStringLiteral("completedAt"), json::encodeDate(completedAt)},
                  {QStringLiteral("reason"), reason},
                  {QStringLiteral("participants"), QJsonArray::fromStringList(participants)}};
    json::putOptional(o, QStringLiteral("snippet"), snippet);
    json::putOptional(o, QStringLiteral("originalTimestamp"), originalTimestamp, json::encodeDate);
    return o;
}

CompletedItem CompletedItem::fromJson(const QJsonObject& object)
{
    CompletedItem item;
    item.id = json::requireString(object, QStringLiteral("id"));
    item.title = json::requireString(object, QStringLiteral("title"));
    const QString source = json::requireString(object, QStringLiteral("source"));
    const std::optional<ItemSource> parsed = itemSourceFromRawValue(source);
    if (!parsed)
        throw DecodeError(QStringLiteral("source"), QStringLiteral("unknown source ") + source);
    item.source = *parsed;
    item.completedAt = json::requireDate(object, QStringLiteral("completedAt"));
    item.reason = json::requireString(object, QStringLiteral("reason"));
    item.snippet = json::optionalString(object, QStringLiteral("snippet"));
    for (const QJsonValue v : json::requireArray(object, QStringLiteral("participants"))) {
        if (!v.isString())
            throw DecodeError(QStringLiteral("participants"),
                              QStringLiteral("participant is not a string"));
        item.participants.append(v.toString());
    }
    item.originalTimestamp = json::optionalDate(object, QStringLiteral("originalTimestamp"));
    return item;
}

} // namespace ovra
