#include "DecisionKey.h"

#include "Json.h"
#include "ModelCoding.h"

#include <QHash>
#include <algorithm>

namespace ovra {

// Built in one allocation: every ledger lookup and every loaded decision makes one.
QString DecisionKey::stableString() const
{
    const QString raw = rawValue(source);
    const qsizetype size = raw.size() + 1 + accountId.size() + 1 + primaryId.size() +
                           (threadId ? 1 + threadId->size() : 0);
    QString s(size, Qt::Uninitialized);
    QChar* out = s.data();
    const auto put = [&out](QStringView part) { out = std::copy(part.begin(), part.end(), out); };
    put(raw);
    *out++ = u':';
    put(accountId);
    *out++ = u':';
    put(primaryId);
    if (threadId) {
        *out++ = u':';
        put(*threadId);
    }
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
