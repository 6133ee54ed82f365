#include "FocusItem.h"

#include "Json.h"

namespace ovra {

QJsonObject FocusItem::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("signal"), signal.toJson()},
        {QStringLiteral("rank"), rank},
        {QStringLiteral("whyItMatters"), whyItMatters},
        {QStringLiteral("confidence"), confidence},
        {QStringLiteral("scoringBreakdown"), scoringBreakdown.toJson()},
    };
}

FocusItem FocusItem::fromJson(const QJsonObject& o)
{
    // Nested errors name their path below the key that holds them.
    const auto nested = [&o](const QString& key, auto decode) {
        const QJsonObject inner = json::requireObject(o, key);
        try {
            return decode(inner);
        } catch (const DecodeError& e) {
            throw DecodeError(key + QLatin1Char('.') + e.path, e.message);
        }
    };
    FocusItem item;
    item.id = json::requireString(o, QStringLiteral("id"));
    item.signal = nested(QStringLiteral("signal"), &Signal::fromJson);
    item.rank = int(json::requireInt(o, QStringLiteral("rank")));
    item.whyItMatters = json::requireString(o, QStringLiteral("whyItMatters"));
    item.confidence = json::requireDouble(o, QStringLiteral("confidence"));
    item.scoringBreakdown = nested(QStringLiteral("scoringBreakdown"), &ScoringBreakdown::fromJson);
    return item;
}

QJsonArray FocusItem::listToJson(const QList<FocusItem>& items)
{
    QJsonArray array;
    for (const FocusItem& item : items)
        array.append(item.toJson());
    return array;
}

QList<FocusItem> FocusItem::listFromJson(const QJsonArray& array)
{
    return json::decodeArray<FocusItem>(array, &FocusItem::fromJson);
}

} // namespace ovra
