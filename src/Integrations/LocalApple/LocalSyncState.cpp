#include "LocalSyncState.h"

#include "Json.h"

namespace ovra {

QJsonObject LocalSyncState::toJson(const QString& countKey) const
{
    QJsonObject o{{countKey, messageCount},
                  {QStringLiteral("isEnabled"), isEnabled},
                  {QStringLiteral("hasUserConsent"), hasUserConsent}};
    json::putOptional(o, QStringLiteral("lastSyncTimestamp"), lastSyncTimestamp, json::encodeDate);
    json::putOptional(o, QStringLiteral("lastRowId"), lastRowId,
                      [](qint64 v) { return QJsonValue(v); });
    json::putOptional(o, QStringLiteral("consentDate"), consentDate, json::encodeDate);
    return o;
}

LocalSyncState LocalSyncState::fromJson(const QJsonObject& o, const QString& countKey)
{
    LocalSyncState s;
    s.lastSyncTimestamp = json::optionalDate(o, QStringLiteral("lastSyncTimestamp"));
    s.lastRowId = json::optionalInt(o, QStringLiteral("lastRowId"));
    s.messageCount = int(json::requireInt(o, countKey));
    s.isEnabled = json::requireBool(o, QStringLiteral("isEnabled"));
    s.hasUserConsent = json::requireBool(o, QStringLiteral("hasUserConsent"));
    s.consentDate = json::optionalDate(o, QStringLiteral("consentDate"));
    return s;
}

} // namespace ovra
