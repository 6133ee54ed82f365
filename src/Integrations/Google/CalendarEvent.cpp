#include "CalendarEvent.h"

#include "Json.h"

namespace ovra {
namespace {

std::optional<QJsonObject> optionalObject(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return json::requireObject(o, key);
}

template <typename T, typename F>
std::optional<QList<T>> optionalList(const QJsonObject& o, const QString& key, F decode)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    try {
        return json::decodeArray<T>(json::requireArray(o, key), decode);
    } catch (const DecodeError& e) {
        throw DecodeError(key + e.path, e.message);
    }
}

template <typename T, typename F>
std::optional<T> optionalRecord(const QJsonObject& o, const QString& key, F decode)
{
    const std::optional<QJsonObject> object = optionalObject(o, key);
    if (!object)
        return std::nullopt;
    try {
        return decode(*object);
    } catch (const DecodeError& e) {
        throw DecodeError(key + QLatin1Char('.') + e.path, e.message);
    }
}

} // namespace

EventDateTime EventDateTime::fromJson(const QJsonObject& object)
{
    return {json::optionalString(object, QStringLiteral("dateTime")),
            json::optionalString(object, QStringLiteral("date")),
            json::optionalString(object, QStringLiteral("timeZone"))};
}

EventAttendee EventAttendee::fromJson(const QJsonObject& object)
{
    return {json::optionalString(object, QStringLiteral("email")),
            json::optionalString(object, QStringLiteral("displayName")),
            json::optionalString(object, QStringLiteral("responseStatus")),
            json::optionalBool(object, QStringLiteral("organizer")),
            json::optionalBool(object, QStringLiteral("self"))};
}

EventOrganizer EventOrganizer::fromJson(const QJsonObject& object)
{
    return {json::optionalString(object, QStringLiteral("email")),
            json::optionalString(object, QStringLiteral("displayName")),
            json::optionalBool(object, QStringLiteral("self"))};
}

CalendarEvent CalendarEvent::fromJson(const QJsonObject& object)
{
    CalendarEvent event;
    event.id = json::requireString(object, QStringLiteral("id"));
    event.summary = json::optionalString(object, QStringLiteral("summary"));
    event.description = json::optionalString(object, QStringLiteral("description"));
    event.start =
        optionalRecord<EventDateTime>(object, QStringLiteral("start"), EventDateTime::fromJson);
    event.end =
        optionalRecord<EventDateTime>(object, QStringLiteral("end"), EventDateTime::fromJson);
    event.attendees =
        optionalList<EventAttendee>(object, QStringLiteral("attendees"), EventAttendee::fromJson);
    event.htmlLink = json::optionalString(object, QStringLiteral("htmlLink"));
    event.status = json::optionalString(object, QStringLiteral("status"));
    event.organizer = optionalRecord<EventOrganizer>(object, QStringLiteral("organizer"),
                                                     EventOrganizer::fromJson);
    return event;
}

EventListResponse EventListResponse::fromJson(const QByteArray& body)
{
    const QJsonObject object = json::parseObject(body);
    return {optionalList<CalendarEvent>(object, QStringLiteral("items"), CalendarEvent::fromJson),
            json::optionalString(object, QStringLiteral("nextPageToken"))};
}

} // namespace ovra
