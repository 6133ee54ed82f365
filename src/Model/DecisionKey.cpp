#include "DecisionKey.h"

#include "Json.h"
#include "ModelCoding.h"

#include <QHash>

namespace ovra {

QString DecisionKey::stableString() const
{
    QString s = rawValue(source) + QLatin1Char(':') + accountId + QLatin1Char(':') + primaryId;
    if (threadId)
        s += QLatin1Char(':') + *threadId;
    return s;
}

QJsonObject DecisionKey::toJson() const
{
    QJsonObject o{{QStringLiteral("source"), rawValue(source)},
                  {QStringLiteral("accountId"), accountId},
                  {QStringLiteral("primaryId"), primaryId}};
    json::putOptional(o, QStringLiteral("threadId"), threadId);
    return o;
}

DecisionKey DecisionKey::fromJson(const QJsonObject& o)
{
    return DecisionKey{coding::requireSignalSource(o, QStringLiteral("source")),
                       json::requireString(o, QStringLiteral("accountId")),
                       json::requireString(o, QStringLiteral("primaryId")),
                       json::optionalString(o, QStringLiteral("threadId"))};
}

size_t qHash(const DecisionKey& key, size_t seed)
{
    return qHash(key.stableString(), seed);
}

} // namespace ovra
