#include "Reminder.h"

#include "Json.h"

namespace ovra {

QJsonObject Reminder::toJson() const
{
    QJsonObject out{{QStringLiteral("id"), id},
                    {QStringLiteral("sourceSignalId"), sourceSignalId},
                    {QStringLiteral("sourceSignalTitle"), sourceSignalTitle},
                    {QStringLiteral("sourceType"), rawValue(sourceType)},
                    {QStringLiteral("noteText"), noteText},
                    {QStringLiteral("intentSummary"), intentSummary},
                    {QStringLiteral("triggerTime"), json::encodeDate(triggerTime)},
                    {QStringLiteral("status"), rawValue(status)},
                    {QStringLiteral("createdAt"), json::encodeDate(createdAt)}};
    if (shown)
        out.insert(QStringLiteral("shown"), true);
    return out;
}

Reminder Reminder::fromJson(const QJsonObject& o)
{
    Reminder r;
    r.id = json::requireString(o, QStringLiteral("id"));
    r.sourceSignalId = json::requireString(o, QStringLiteral("sourceSignalId"));
    r.sourceSignalTitle = json::requireString(o, QStringLiteral("sourceSignalTitle"));
    const QString source = json::requireString(o, QStringLiteral("sourceType"));
    const auto sourceType = signalSourceFromRawValue(source);
    if (!sourceType)
        throw DecodeError(QStringLiteral("sourceType"), QStringLiteral("unknown source"));
    r.sourceType = *sourceType;
    r.noteText = json::requireString(o, QStringLiteral("noteText"));
    r.intentSummary = json::requireString(o, QStringLiteral("intentSummary"));
    r.triggerTime = json::requireDate(o, QStringLiteral("triggerTime"));
    const auto status =
        reminderStatusFromRawValue(json::requireString(o, QStringLiteral("status")));
    if (!status)
        throw DecodeError(QStringLiteral("status"), QStringLiteral("unknown status"));
    r.status = *status;
    r.createdAt = json::requireDate(o, QStringLiteral("createdAt"));
    r.shown = json::optionalBool(o, QStringLiteral("shown")).value_or(false);
    return r;
}

} // namespace ovra
