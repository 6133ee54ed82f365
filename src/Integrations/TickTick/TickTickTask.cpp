#include "TickTickTask.h"

#include "Json.h"
#include "ServiceDate.h"
#include "ServiceReply.h"

#include <QJsonArray>

namespace ovra {
namespace {

TickTickChecklistItem itemFromJson(const QJsonObject& o)
{
    return {json::optionalString(o, QStringLiteral("id")),
            json::requireString(o, QStringLiteral("title")),
            json::requireInt(o, QStringLiteral("status")),
            json::optionalInt(o, QStringLiteral("sortOrder"))};
}

std::optional<QStringList> optionalStrings(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isArray())
        throw DecodeError(key, QStringLiteral("not an array"));
    QStringList out;
    for (const QJsonValue& entry : v.toArray()) {
        if (!entry.isString())
            throw DecodeError(key, QStringLiteral("not a string"));
        out.append(entry.toString());
    }
    return out;
}

} // namespace

std::optional<QString> TickTickTask::effectiveContent() const
{
    if (content && !content->isEmpty())
        return content;
    if (desc && !desc->isEmpty())
        return desc;
    return std::nullopt;
}

std::optional<QDateTime> TickTickTask::parseDate(const QString& text, const QTimeZone& dayZone)
{
    return serviceDate::parse(text, dayZone);
}

std::optional<QDateTime> TickTickTask::dueMoment(const QTimeZone& userZone) const
{
    if (!dueDate)
        return std::nullopt;
    const std::optional<QDateTime> moment = parseDate(*dueDate, userZone);
    if (!moment || !isAllDay.value_or(false))
        return moment;
    // TickTick sends an all-day date as the midnight that starts the day in the task's zone
    // ("2024-05-02T15:00:00.000+0000" in Tokyo is 3 May), and that day is due wherever the
    // user is.
    std::optional<QDate> day = json::parseDateOnly(*dueDate);
    if (!day) {
        QTimeZone taskZone = userZone;
        if (timeZone && QTimeZone::isTimeZoneIdAvailable(timeZone->toUtf8()))
            taskZone = QTimeZone(timeZone->toUtf8());
        day = moment->toTimeZone(taskZone).date();
    }
    return day->startOfDay(userZone).toUTC();
}

TickTickTask TickTickTask::fromJson(const QJsonObject& o)
{
    using namespace json;
    TickTickTask t;
    t.id = requireString(o, QStringLiteral("id"));
    t.projectId = requireString(o, QStringLiteral("projectId"));
    t.title = requireString(o, QStringLiteral("title"));
    t.content = optionalString(o, QStringLiteral("content"));
    t.desc = optionalString(o, QStringLiteral("desc"));
    t.priority = requireInt(o, QStringLiteral("priority"));
    t.status = requireInt(o, QStringLiteral("status"));
    t.startDate = optionalString(o, QStringLiteral("startDate"));
    t.dueDate = optionalString(o, QStringLiteral("dueDate"));
    t.timeZone = optionalString(o, QStringLiteral("timeZone"));
    t.isAllDay = optionalBool(o, QStringLiteral("isAllDay"));
    t.reminder = optionalString(o, QStringLiteral("reminder"));
    t.repeatFlag = optionalString(o, QStringLiteral("repeatFlag"));
    t.sortOrder = optionalInt(o, QStringLiteral("sortOrder"));
    t.items = serviceReply::optionalList<TickTickChecklistItem>(o, QStringLiteral("items"),
                                                                &itemFromJson);
    t.progress = optionalInt(o, QStringLiteral("progress"));
    t.modifiedTime = optionalString(o, QStringLiteral("modifiedTime"));
    t.createdTime = optionalString(o, QStringLiteral("createdTime"));
    t.completedTime = optionalString(o, QStringLiteral("completedTime"));
    t.tags = optionalStrings(o, QStringLiteral("tags"));
    return t;
}

QList<TickTickTask> TickTickTask::listFromProjectData(const QJsonObject& o)
{
    return serviceReply::optionalList<TickTickTask>(o, QStringLiteral("tasks"),
                                                    &TickTickTask::fromJson)
        .value_or(QList<TickTickTask>());
}

} // namespace ovra
