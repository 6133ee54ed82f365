#include "FeedbackEvent.h"

#include "IsoDate.h"
#include "Json.h"

namespace ovra {

QJsonObject FeedbackEvent::toJson() const
{
    QJsonObject o{
        {QStringLiteral("id"), json::uuidString(id)},
        {QStringLiteral("signalId"), signalId},
        {QStringLiteral("sender"), sender},
        {QStringLiteral("scoreWhenSurfaced"), scoreWhenSurfaced},
        {QStringLiteral("surfacedAt"), json::toIso8601(surfacedAt)},
    };
    json::putOptional(o, QStringLiteral("intent"), intent,
                      [](MessageIntent i) { return rawValue(i); });
    json::putOptional(o, QStringLiteral("action"), action,
                      [](UserAction a) { return rawValue(a); });
    isodate::put(o, QStringLiteral("actionAt"), actionAt);
    return o;
}

FeedbackEvent FeedbackEvent::fromJson(const QJsonObject& o)
{
    FeedbackEvent e;
    e.id = json::requireUuid(o, QStringLiteral("id"));
    e.signalId = json::requireString(o, QStringLiteral("signalId"));
    e.sender = json::requireString(o, QStringLiteral("sender"));
    if (const auto raw = json::optionalString(o, QStringLiteral("intent"))) {
        e.intent = messageIntentFromRawValue(*raw);
        if (!e.intent)
            throw DecodeError(QStringLiteral("intent"), QStringLiteral("unknown intent"));
    }
    e.scoreWhenSurfaced = int(json::requireInt(o, QStringLiteral("scoreWhenSurfaced")));
    e.surfacedAt = isodate::require(o, QStringLiteral("surfacedAt"));
    if (const auto raw = json::optionalString(o, QStringLiteral("action"))) {
        e.action = userActionFromRawValue(*raw);
        if (!e.action)
            throw DecodeError(QStringLiteral("action"), QStringLiteral("unknown action"));
    }
    e.actionAt = isodate::optional(o, QStringLiteral("actionAt"));
    return e;
}

} // namespace ovra
