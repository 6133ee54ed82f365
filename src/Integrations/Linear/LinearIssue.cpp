#include "LinearIssue.h"

#include "Json.h"
#include "ServiceDate.h"
#include "ServiceReply.h"

#include <QJsonArray>

namespace ovra {
namespace {

using json::optionalString;
using json::requireString;

// Linear's record times: RFC 3339, with or without a fraction, or a bare day (midnight UTC).
QDateTime requireTime(const QJsonObject& o, const QString& key)
{
    return serviceDate::require(o, key, QTimeZone::utc());
}

LinearUser userFromJson(const QJsonObject& o)
{
    return {requireString(o, QStringLiteral("id")), optionalString(o, QStringLiteral("name")),
            optionalString(o, QStringLiteral("email"))};
}

LinearComments commentsFromJson(const QJsonObject& o)
{
    LinearComments c;
    c.nodes = json::decodeArray<LinearComments::Comment>(
        json::requireArray(o, QStringLiteral("nodes")), [](const QJsonObject& n) {
            return LinearComments::Comment{
                requireString(n, QStringLiteral("id")), requireString(n, QStringLiteral("body")),
                requireTime(n, QStringLiteral("createdAt")),
                serviceReply::optionalRecord<LinearUser>(n, QStringLiteral("user"), &userFromJson)};
        });
    return c;
}

LinearSubscribers subscribersFromJson(const QJsonObject& o)
{
    LinearSubscribers s;
    const QList<QString> ids = json::decodeArray<QString>(
        json::requireArray(o, QStringLiteral("nodes")),
        [](const QJsonObject& n) { return requireString(n, QStringLiteral("id")); });
    s.nodes = QStringList(ids.begin(), ids.end());
    return s;
}

} // namespace

std::optional<QDateTime> LinearIssue::parsedDueDate(const QTimeZone& zone) const
{
    if (!dueDate)
        return std::nullopt;
    const std::optional<QDate> day = json::parseDateOnly(*dueDate);
    if (!day)
        return std::nullopt;
    return day->startOfDay(zone).toUTC();
}

LinearIssue LinearIssue::fromJson(const QJsonObject& o)
{
    using serviceReply::optionalRecord;
    LinearIssue i;
    i.id = requireString(o, QStringLiteral("id"));
    i.identifier = requireString(o, QStringLiteral("identifier"));
    i.title = requireString(o, QStringLiteral("title"));
    i.description = optionalString(o, QStringLiteral("description"));
    i.priority = json::requireInt(o, QStringLiteral("priority"));
    i.priorityLabel = optionalString(o, QStringLiteral("priorityLabel"));
    i.url = requireString(o, QStringLiteral("url"));
    i.createdAt = requireTime(o, QStringLiteral("createdAt"));
    i.updatedAt = requireTime(o, QStringLiteral("updatedAt"));
    i.dueDate = optionalString(o, QStringLiteral("dueDate"));
    i.state = optionalRecord<LinearState>(o, QStringLiteral("state"), [](const QJsonObject& s) {
        return LinearState{requireString(s, QStringLiteral("id")),
                           requireString(s, QStringLiteral("name")),
                           requireString(s, QStringLiteral("type")),
                           json::optionalDouble(s, QStringLiteral("position"))};
    });
    i.project =
        optionalRecord<LinearProject>(o, QStringLiteral("project"), [](const QJsonObject& p) {
            return LinearProject{requireString(p, QStringLiteral("id")),
                                 requireString(p, QStringLiteral("name"))};
        });
    i.team = optionalRecord<LinearTeam>(o, QStringLiteral("team"), [](const QJsonObject& t) {
        return LinearTeam{requireString(t, QStringLiteral("id")),
                          requireString(t, QStringLiteral("name")),
                          requireString(t, QStringLiteral("key"))};
    });
    i.assignee = optionalRecord<LinearUser>(o, QStringLiteral("assignee"), &userFromJson);
    i.creator = optionalRecord<LinearUser>(o, QStringLiteral("creator"), &userFromJson);
    i.comments = optionalRecord<LinearComments>(o, QStringLiteral("comments"), &commentsFromJson);
    i.subscribers =
        optionalRecord<LinearSubscribers>(o, QStringLiteral("subscribers"), &subscribersFromJson);
    return i;
}

} // namespace ovra
