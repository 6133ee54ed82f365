#include "ScoringBreakdown.h"

#include "Json.h"

#include <QStringList>

namespace ovra {

QString ScoringBreakdown::whyItMatters(const Signal& /*signal*/, const QString& baseReason) const
{
    QStringList parts;
    if (!baseReason.isEmpty())
        parts.append(baseReason);
    if (intentContext)
        parts.append(*intentContext);
    if (senderContext)
        parts.append(QLatin1Char('(') + *senderContext + QLatin1Char(')'));
    if (parts.isEmpty())
        return QStringLiteral("Surfaced based on recent activity");
    return parts.join(QStringLiteral(" - "));
}

QJsonObject ScoringBreakdown::toJson() const
{
    QJsonObject o{
        {QStringLiteral("baseScore"), baseScore},
        {QStringLiteral("intentAdjustment"), intentAdjustment},
        {QStringLiteral("senderMultiplier"), senderMultiplier},
        {QStringLiteral("finalScore"), finalScore},
    };
    json::putOptional(o, QStringLiteral("senderContext"), senderContext);
    json::putOptional(o, QStringLiteral("intentContext"), intentContext);
    json::putOptional(o, QStringLiteral("intent"), intent,
                      [](MessageIntent i) { return rawValue(i); });
    return o;
}

ScoringBreakdown ScoringBreakdown::fromJson(const QJsonObject& o)
{
    ScoringBreakdown b;
    b.baseScore = int(json::requireInt(o, QStringLiteral("baseScore")));
    b.intentAdjustment = int(json::requireInt(o, QStringLiteral("intentAdjustment")));
    b.senderMultiplier = json::requireDouble(o, QStringLiteral("senderMultiplier"));
    b.finalScore = int(json::requireInt(o, QStringLiteral("finalScore")));
    b.senderContext = json::optionalString(o, QStringLiteral("senderContext"));
    b.intentContext = json::optionalString(o, QStringLiteral("intentContext"));
    if (const auto raw = json::optionalString(o, QStringLiteral("intent"))) {
        b.intent = messageIntentFromRawValue(*raw);
        if (!b.intent)
            throw DecodeError(QStringLiteral("intent"), QStringLiteral("unknown intent"));
    }
    return b;
}

} // namespace ovra
