#include "MessagesSyncState.h"

#include "Json.h"

namespace ovra {

QJsonObject MessagesSyncState::toJson() const
{
    QJsonObject o{{QStringLiteral("totalMessageCount"), totalMessageCount},
                  {QStringLiteral("isEnabled"), isEnabled},
                  {QStringLiteral("hasUserConsent"), hasUserConsent}};
    json::putOptional(o, QStringLiteral("lastSyncTimestamp"), lastSyncTimestamp, json::encodeDate);
    json::putOptional(o, QStringLiteral("lastRowId"), lastRowId,
                      [](qint64 v) { return QJsonValue(v); });
    json::putOptional(o, QStringLiteral("consentDate"), consentDate, json::encodeDate);
    return o;
}

MessagesSyncState MessagesSyncState::fromJson(const QJsonObject& o)
{
    MessagesSyncState s;
    s.lastSyncTimestamp = json::optionalDate(o, QStringLiteral("lastSyncTimestamp"));
    s.lastRowId = json::optionalInt(o, QStringLiteral("lastRowId"));
    s.totalMessageCount = int(json::requireInt(o, QStringLiteral("totalMessageCount")));
    s.isEnabled = json::requireBool(o, QStringLiteral("isEnabled"));
    s.hasUserConsent = json::requireBool(o, QStringLiteral("hasUserConsent"));
    s.consentDate = json::optionalDate(o, QStringLiteral("consentDate"));
    return s;
}

} // namespace ovra
