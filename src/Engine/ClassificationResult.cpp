#include "ClassificationResult.h"

#include "IsoDate.h"
#include "Json.h"
#include "Text.h"

#include <QStringList>

namespace ovra {

std::optional<QString> ClassificationResult::contextText(const QDateTime& now) const
{
    QStringList parts;
    if (const auto text = ovra::contextText(intent))
        parts.append(*text);
    if (extractedDeadline)
        parts.append(QStringLiteral("deadline ") + shortRelativeTime(*extractedDeadline, now));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" with "));
}

QJsonObject ClassificationResult::toJson() const
{
    QJsonObject o{
        {QStringLiteral("intent"), rawValue(intent)},
        {QStringLiteral("confidence"), confidence},
        {QStringLiteral("classifiedAt"), json::toIso8601(classifiedAt)},
    };
    isodate::put(o, QStringLiteral("extractedDeadline"), extractedDeadline);
    json::putOptional(o, QStringLiteral("extractedAsk"), extractedAsk);
    return o;
}

ClassificationResult ClassificationResult::fromJson(const QJsonObject& o)
{
    ClassificationResult r;
    const auto intent = messageIntentFromRawValue(json::requireString(o, QStringLiteral("intent")));
    if (!intent)
        throw DecodeError(QStringLiteral("intent"), QStringLiteral("unknown intent"));
    r.intent = *intent;
    r.confidence = json::requireDouble(o, QStringLiteral("confidence"));
    r.extractedDeadline = isodate::optional(o, QStringLiteral("extractedDeadline"));
    r.extractedAsk = json::optionalString(o, QStringLiteral("extractedAsk"));
    r.classifiedAt = isodate::require(o, QStringLiteral("classifiedAt"));
    return r;
}

QString shortRelativeTime(const QDateTime& when, const QDateTime& now)
{
    return text::relativeTime(when, now, true);
}

} // namespace ovra
