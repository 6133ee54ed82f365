#include "DecisionKey.h"

#include "Json.h"
#include "ModelCoding.h"

#include <QHash>

namespace ovra {

QString DecisionKey::stableString() const
{
    const QString raw = rawValue(source);
    QString s;
    s.reserve(raw.size() + accountId.size() + primaryId.size() + 3 +
              (threadId ? threadId->size() : 0));
    s.append(raw).append(u':').append(accountId).append(u':').append(primaryId);
    if (threadId)
        s.append(u':').append(*threadId);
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
