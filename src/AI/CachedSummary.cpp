#include "CachedSummary.h"

#include "Json.h"

namespace ovra {

QJsonObject CachedSummary::toJson() const
{
    return {{QStringLiteral("itemId"), itemId},
            {QStringLiteral("itemLastUpdated"), json::encodeDate(itemLastUpdated)},
            {QStringLiteral("cachedAt"), json::encodeDate(cachedAt)},
            {QStringLiteral("summary"), summary.toJson()}};
}

CachedSummary CachedSummary::fromJson(const QJsonObject& o)
{
    return {json::requireString(o, QStringLiteral("itemId")),
            json::requireDate(o, QStringLiteral("itemLastUpdated")),
            json::requireDate(o, QStringLiteral("cachedAt")),
            AISummaryResult::fromJson(json::requireObject(o, QStringLiteral("summary")))};
}

} // namespace ovra
