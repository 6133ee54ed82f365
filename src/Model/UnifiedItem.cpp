#include "UnifiedItem.h"

#include "Json.h"
#include "ModelCoding.h"

#include <QHash>

namespace ovra {

namespace {

QJsonValue encodeDate(const QDateTime& t)
{
    return json::encodeDate(t);
}

QJsonValue encodeUrl(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

QJsonObject UnifiedItem::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("source"), rawValue(source)},
                  {QStringLiteral("title"), title},
                  {QStringLiteral("timestamp"), json::encodeDate(timestamp)},
                  {QStringLiteral("participants"), coding::stringArray(participants)},
                  {QStringLiteral("isDirectMention"), isDirectMention},
                  {QStringLiteral("isDM"), isDM},
                  {QStringLiteral("requiresResponse"), requiresResponse}};
    json::putOptional(o, QStringLiteral("snippet"), snippet);
    json::putOptional(o, QStringLiteral("threadId"), threadId);
    json::putOptional(o, QStringLiteral("url"), url, encodeUrl);
    json::putOptional(o, QStringLiteral("deadlineDate"), deadlineDate, encodeDate);
    json::putOptional(o, QStringLiteral("meetingDate"), meetingDate, encodeDate);
    return o;
}

UnifiedItem UnifiedItem::fromJson(const QJsonObject& o)
{
    UnifiedItem item;
    item.id = json::requireString(o, QStringLiteral("id"));
    item.source = coding::requireItemSource(o, QStringLiteral("source"));
    item.title = json::requireString(o, QStringLiteral("title"));
    item.snippet = json::optionalString(o, QStringLiteral("snippet"));
    item.timestamp = json::requireDate(o, QStringLiteral("timestamp"));
    item.participants = coding::requireStringList(o, QStringLiteral("participants"));
    item.threadId = json::optionalString(o, QStringLiteral("threadId"));
    item.url = coding::optionalUrl(o, QStringLiteral("url"));
    item.isDirectMention = json::requireBool(o, QStringLiteral("isDirectMention"));
    item.isDM = json::requireBool(o, QStringLiteral("isDM"));
    item.deadlineDate = json::optionalDate(o, QStringLiteral("deadlineDate"));
    item.meetingDate = json::optionalDate(o, QStringLiteral("meetingDate"));
    item.requiresResponse = json::requireBool(o, QStringLiteral("requiresResponse"));
    return item;
}

size_t qHash(const UnifiedItem& item, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, item.id);
    seed = combine(seed, rawValue(item.source));
    seed = combine(seed, item.title);
    seed = combine(seed, item.snippet.has_value());
    seed = combine(seed, item.snippet.value_or(QString()));
    seed = combine(seed, item.timestamp.toMSecsSinceEpoch());
    seed = combine(seed, item.participants);
    return combine(seed, item.threadId.value_or(QString()));
}

} // namespace ovra
