#include "SenderProfile.h"

#include "Json.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace ovra {
namespace {

// Items over which a sender moves from neutral to its full base value.
constexpr double kFullWeightCount = 5.0;

/// Whole minutes of an average reply time; none when the number cannot be represented.
std::optional<qint64> wholeMinutes(double seconds)
{
    const double minutes = std::trunc(seconds / 60.0);
    constexpr double limit = 9.0e18; // below the largest qint64
    if (!std::isfinite(minutes) || minutes > limit || minutes < -limit)
        return std::nullopt;
    return qint64(minutes);
}

} // namespace

double SenderProfile::scoreMultiplier() const
{
    if (totalCount < 1)
        return 1.0;
    const int decided = repliedCount + ignoredCount;
    double base = decided >= 1 ? double(repliedCount) / decided * 1.7 + 0.3 : 1.15;
    if (isContact)
        base += 0.2;
    if (hasMet)
        base += 0.1;
    if (avgReplyTimeSeconds && *avgReplyTimeSeconds < 300.0)
        base += 0.1;
    const double weight = std::min(totalCount / kFullWeightCount, 1.0);
    const double m = std::max(1.0 + weight * (base - 1.0), 0.2);
    return std::min(m, 2.5);
}

std::optional<QString> SenderProfile::contextText() const
{
    if (totalCount < 1)
        return std::nullopt;
    QStringList parts;
    if (repliedCount >= 1) {
        const std::optional<qint64> minutes =
            avgReplyTimeSeconds ? wholeMinutes(*avgReplyTimeSeconds) : std::nullopt;
        if (!minutes)
            parts.append(QStringLiteral("You often respond to this sender"));
        else if (*minutes > 59)
            parts.append(QStringLiteral("You typically reply within %1h").arg(*minutes / 60));
        else
            parts.append(QStringLiteral("You typically reply within %1 min").arg(*minutes));
    } else if (ignoredCount >= 4) {
        parts.append(QStringLiteral("You rarely engage with this sender"));
    }
    if (isContact)
        parts.append(QStringLiteral("in your contacts"));
    if (hasMet)
        parts.append(QStringLiteral("you've met"));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(", "));
}

QJsonObject SenderProfile::toJson() const
{
    QJsonObject o{
        {QStringLiteral("identifier"), identifier},
        {QStringLiteral("repliedCount"), repliedCount},
        {QStringLiteral("ignoredCount"), ignoredCount},
        {QStringLiteral("totalCount"), totalCount},
        {QStringLiteral("isContact"), isContact},
        {QStringLiteral("hasMet"), hasMet},
    };
    if (avgReplyTimeSeconds)
        o.insert(QStringLiteral("avgReplyTimeSeconds"), *avgReplyTimeSeconds);
    json::putOptional(o, QStringLiteral("lastInteraction"), lastInteraction, &json::encodeDate);
    return o;
}

SenderProfile SenderProfile::fromJson(const QJsonObject& o)
{
    SenderProfile p;
    p.identifier = json::requireString(o, QStringLiteral("identifier"));
    p.repliedCount = int(json::requireInt(o, QStringLiteral("repliedCount")));
    p.ignoredCount = int(json::requireInt(o, QStringLiteral("ignoredCount")));
    p.totalCount = int(json::requireInt(o, QStringLiteral("totalCount")));
    p.avgReplyTimeSeconds = json::optionalDouble(o, QStringLiteral("avgReplyTimeSeconds"));
    p.lastInteraction = json::optionalDate(o, QStringLiteral("lastInteraction"));
    p.isContact = json::requireBool(o, QStringLiteral("isContact"));
    p.hasMet = json::requireBool(o, QStringLiteral("hasMet"));
    return p;
}

} // namespace ovra
