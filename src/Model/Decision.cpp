#include "Decision.h"

#include "Json.h"
#include "ModelCoding.h"

namespace ovra {

namespace {

QJsonValue encodeDate(const QDateTime& t)
{
    return json::encodeDate(t);
}

DecisionType requireDecisionType(const QJsonObject& o, const QString& key)
{
    const QString raw = json::requireString(o, key);
    if (const auto type = decisionTypeFromRawValue(raw))
        return *type;
    throw DecodeError(key, QStringLiteral("unknown decision type \"%1\"").arg(raw));
}

} // namespace

QJsonObject Decision::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), json::uuidString(id)},
                  {QStringLiteral("key"), key.toJson()},
                  {QStringLiteral("type"), rawValue(type)},
                  {QStringLiteral("timestamp"), json::encodeDate(timestamp)},
                  {QStringLiteral("signalTitle"), signalTitle},
                  {QStringLiteral("participants"), coding::stringArray(participants)}};
    json::putOptional(o, QStringLiteral("snoozeUntil"), snoozeUntil, encodeDate);
    json::putOptional(o, QStringLiteral("reminderId"), reminderId);
    json::putOptional(o, QStringLiteral("signalSnippet"), signalSnippet);
    return o;
}

Decision Decision::fromJson(const QJsonObject& o)
{
    Decision d;
    d.id = json::requireUuid(o, QStringLiteral("id"));
    d.key = DecisionKey::fromJson(json::requireObject(o, QStringLiteral("key")));
    d.type = requireDecisionType(o, QStringLiteral("type"));
    d.timestamp = json::requireDate(o, QStringLiteral("timestamp"));
    d.snoozeUntil = json::optionalDate(o, QStringLiteral("snoozeUntil"));
    d.reminderId = json::optionalString(o, QStringLiteral("reminderId"));
    d.signalTitle = json::requireString(o, QStringLiteral("signalTitle"));
    d.signalSnippet = json::optionalString(o, QStringLiteral("signalSnippet"));
    d.participants = coding::requireStringList(o, QStringLiteral("participants"));
    return d;
}

} // namespace ovra
