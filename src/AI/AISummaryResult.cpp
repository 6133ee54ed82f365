#include "AISummaryResult.h"

#include "Json.h"

#include <QJsonArray>

namespace ovra {

QString AISummaryResult::rawValue(Priority priority)
{
    switch (priority) {
    case Priority::low:
        return QStringLiteral("low");
    case Priority::medium:
        return QStringLiteral("medium");
    case Priority::high:
        return QStringLiteral("high");
    }
    return {};
}

std::optional<AISummaryResult::Priority> AISummaryResult::priorityFromRawValue(const QString& raw)
{
    for (Priority p : allPriorities()) {
        if (rawValue(p) == raw)
            return p;
    }
    return std::nullopt;
}

const QList<AISummaryResult::Priority>& AISummaryResult::allPriorities()
{
    static const QList<Priority> all{Priority::low, Priority::medium, Priority::high};
    return all;
}

QJsonObject AISummaryResult::toJson() const
{
    QJsonObject o{{QStringLiteral("one_liner"), oneLiner},
                  {QStringLiteral("summary"), summary},
                  {QStringLiteral("action_items"), QJsonArray::fromStringList(actionItems)},
                  {QStringLiteral("priority"), rawValue(priority)},
                  {QStringLiteral("confidence"), confidence}};
    json::putOptional(o, QStringLiteral("follow_up_date"), followUpDate);
    return o;
}

AISummaryResult AISummaryResult::fromJson(const QJsonObject& o)
{
    AISummaryResult r;
    r.oneLiner = json::requireString(o, QStringLiteral("one_liner"));
    r.summary = json::requireString(o, QStringLiteral("summary"));
    const QJsonArray items = json::requireArray(o, QStringLiteral("action_items"));
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items.at(i).isString())
            throw DecodeError(QStringLiteral("action_items[%1]").arg(i),
                              QStringLiteral("not a string"));
        r.actionItems.append(items.at(i).toString());
    }
    const QString priority = json::requireString(o, QStringLiteral("priority"));
    const auto parsed = priorityFromRawValue(priority);
    if (!parsed)
        throw DecodeError(QStringLiteral("priority"), QStringLiteral("unknown priority"));
    r.priority = *parsed;
    r.followUpDate = json::optionalString(o, QStringLiteral("follow_up_date"));
    r.confidence = json::requireDouble(o, QStringLiteral("confidence"));
    return r;
}

} // namespace ovra
