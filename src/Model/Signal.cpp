#include "Signal.h"

#include "Json.h"
#include "ModelCoding.h"
#include "UnifiedItem.h"

#include <QHash>

namespace ovra {

namespace {

// The key of an older item, chosen so that it matches what the live sources file it under.
DecisionKey legacyKey(const UnifiedItem& item)
{
    switch (item.source) {
    case ItemSource::gmail:
        return {SignalSource::gmail, QStringLiteral("default"), item.threadId.value_or(item.id),
                std::nullopt};
    case ItemSource::calendar:
        return {SignalSource::calendar, QStringLiteral("default"),
                QStringLiteral("primary:") + item.id, std::nullopt};
    case ItemSource::slack:
        return {SignalSource::slack, QStringLiteral("default"),
                item.threadId.value_or(QStringLiteral("unknown")), item.id};
    case ItemSource::message:
        return {SignalSource::message, QStringLiteral("local"), item.threadId.value_or(item.id),
                std::nullopt};
    }
    Q_UNREACHABLE();
}

QJsonValue encodeDate(const QDateTime& t)
{
    return json::encodeDate(t);
}

QJsonValue encodeUrl(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

Signal Signal::fromLegacyItem(const UnifiedItem& item)
{
    Signal s;
    s.key = legacyKey(item);
    s.source = signalSourceFromRawValue(rawValue(item.source)).value_or(SignalSource::gmail);
    s.title = item.title;
    s.snippet = item.snippet;
    s.timestamp = item.timestamp;
    s.participants = item.participants;
    s.url = item.url;
    s.meetingDate = item.meetingDate;
    s.deadlineDate = item.deadlineDate;
    s.isDirectMention = item.isDirectMention;
    s.isDM = item.isDM;
    s.requiresResponse = item.requiresResponse;
    s.sourceId = item.id;
    s.sourceThreadId = item.threadId;
    return s;
}

QJsonObject Signal::toJson() const
{
    QJsonObject o{{QStringLiteral("key"), key.toJson()},
                  {QStringLiteral("source"), rawValue(source)},
                  {QStringLiteral("title"), title},
                  {QStringLiteral("timestamp"), json::encodeDate(timestamp)},
                  {QStringLiteral("participants"), coding::stringArray(participants)},
                  {QStringLiteral("isDirectMention"), isDirectMention},
                  {QStringLiteral("isDM"), isDM},
                  {QStringLiteral("requiresResponse"), requiresResponse},
                  {QStringLiteral("isPromotional"), isPromotional},
                  {QStringLiteral("isBulk"), isBulk},
                  {QStringLiteral("hasListUnsubscribe"), hasListUnsubscribe},
                  {QStringLiteral("sourceId"), sourceId}};
    json::putOptional(o, QStringLiteral("snippet"), snippet);
    json::putOptional(o, QStringLiteral("url"), url, encodeUrl);
    json::putOptional(o, QStringLiteral("meetingDate"), meetingDate, encodeDate);
    json::putOptional(o, QStringLiteral("deadlineDate"), deadlineDate, encodeDate);
    json::putOptional(o, QStringLiteral("senderDomain"), senderDomain);
    json::putOptional(o, QStringLiteral("sourceThreadId"), sourceThreadId);
    json::putOptional(o, QStringLiteral("accountId"), accountId);
    json::putOptional(o, QStringLiteral("accountEmail"), accountEmail);
    return o;
}

Signal Signal::fromJson(const QJsonObject& o)
{
    Signal s;
    s.key = DecisionKey::fromJson(json::requireObject(o, QStringLiteral("key")));
    s.source = coding::requireSignalSource(o, QStringLiteral("source"));
    s.title = json::requireString(o, QStringLiteral("title"));
    s.snippet = json::optionalString(o, QStringLiteral("snippet"));
    s.timestamp = json::requireDate(o, QStringLiteral("timestamp"));
    s.participants = coding::requireStringList(o, QStringLiteral("participants"));
    s.url = coding::optionalUrl(o, QStringLiteral("url"));
    s.meetingDate = json::optionalDate(o, QStringLiteral("meetingDate"));
    s.deadlineDate = json::optionalDate(o, QStringLiteral("deadlineDate"));
    s.isDirectMention = json::requireBool(o, QStringLiteral("isDirectMention"));
    s.isDM = json::requireBool(o, QStringLiteral("isDM"));
    s.requiresResponse = json::requireBool(o, QStringLiteral("requiresResponse"));
    s.isPromotional = json::requireBool(o, QStringLiteral("isPromotional"));
    s.isBulk = json::requireBool(o, QStringLiteral("isBulk"));
    s.hasListUnsubscribe = json::requireBool(o, QStringLiteral("hasListUnsubscribe"));
    s.senderDomain = json::optionalString(o, QStringLiteral("senderDomain"));
    s.sourceId = json::requireString(o, QStringLiteral("sourceId"));
    s.sourceThreadId = json::optionalString(o, QStringLiteral("sourceThreadId"));
    s.accountId = json::optionalString(o, QStringLiteral("accountId"));
    s.accountEmail = json::optionalString(o, QStringLiteral("accountEmail"));
    return s;
}

QJsonArray Signal::listToJson(const QList<Signal>& signalList)
{
    QJsonArray array;
    for (const Signal& s : signalList)
        array.append(s.toJson());
    return array;
}

QList<Signal> Signal::listFromJson(const QJsonArray& array)
{
    return json::decodeArray<Signal>(array, &Signal::fromJson);
}

QList<Signal> Signal::joined(std::vector<QList<Signal>> parts)
{
    std::erase_if(parts, [](const QList<Signal>& part) { return part.isEmpty(); });
    if (parts.size() == 1)
        return std::move(parts.front());
    qsizetype total = 0;
    for (const QList<Signal>& part : parts)
        total += part.size();
    QList<Signal> out;
    out.reserve(total);
    for (QList<Signal>& part : parts)
        out.append(std::move(part));
    return out;
}

bool operator==(const Signal& a, const Signal& b)
{
    return a.key == b.key && a.source == b.source && a.title == b.title && a.snippet == b.snippet &&
           a.timestamp == b.timestamp && a.participants == b.participants && a.url == b.url &&
           a.meetingDate == b.meetingDate && a.deadlineDate == b.deadlineDate &&
           a.isDirectMention == b.isDirectMention && a.isDM == b.isDM &&
           a.requiresResponse == b.requiresResponse && a.isPromotional == b.isPromotional &&
           a.isBulk == b.isBulk && a.hasListUnsubscribe == b.hasListUnsubscribe &&
           a.senderDomain == b.senderDomain && a.sourceId == b.sourceId &&
           a.sourceThreadId == b.sourceThreadId && a.accountId == b.accountId &&
           a.accountEmail == b.accountEmail;
}

size_t qHash(const Signal& s, size_t seed)
{
    // Equal signals hash alike; an absent optional and an empty one usually differ.
    QtPrivate::QHashCombine combine;
    seed = combine(seed, s.key.stableString());
    seed = combine(seed, rawValue(s.source));
    seed = combine(seed, s.title);
    seed = combine(seed, s.snippet.has_value());
    seed = combine(seed, s.snippet.value_or(QString()));
    seed = combine(seed, s.timestamp.toMSecsSinceEpoch());
    seed = combine(seed, s.participants);
    seed = combine(seed, s.sourceId);
    return combine(seed, s.accountId.value_or(QString()));
}

} // namespace ovra
