#include "ClassificationResult.h"

#include "IsoDate.h"
#include "Json.h"

#include <QStringList>
#include <cstdlib>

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
    struct Unit
    {
        qint64 seconds;
        const char* one;
        const char* many;
    };
    static constexpr Unit kUnits[] = {
        {365 * 86400, "yr.", "yr."}, {30 * 86400, "mo.", "mo."}, {7 * 86400, "wk.", "wk."},
        {86400, "day", "days"},      {3600, "hr.", "hr."},       {60, "min.", "min."},
        {1, "sec.", "sec."},
    };
    const qint64 delta = now.secsTo(when);
    const qint64 magnitude = std::llabs(delta);
    const Unit* unit = &kUnits[std::size(kUnits) - 1];
    for (const Unit& candidate : kUnits) {
        if (magnitude >= candidate.seconds) {
            unit = &candidate;
            break;
        }
    }
    const qint64 count = magnitude / unit->seconds;
    const QString amount = QString::number(count) + QLatin1Char(' ') +
                           QLatin1String(count == 1 ? unit->one : unit->many);
    return delta >= 0 ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

} // namespace ovra
