#include "CompletedItem.h"

#include "Decision.h"
#include "Json.h"
#include "ModelCoding.h"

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
    item.source = coding::requireItemSource(object, QStringLiteral("source"));
    item.completedAt = json::requireDate(object, QStringLiteral("completedAt"));
    item.reason = json::requireString(object, QStringLiteral("reason"));
    item.snippet = json::optionalString(object, QStringLiteral("snippet"));
    item.participants = coding::requireStringList(object, QStringLiteral("participants"));
    item.originalTimestamp = json::optionalDate(object, QStringLiteral("originalTimestamp"));
    return item;
}

} // namespace ovra
