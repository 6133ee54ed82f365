#include "MSCalendarEvent.h"

#include "GraphDate.h"
#include "GraphReply.h"
#include "ServiceDate.h"

namespace ovra {

using json::optionalBool;
using json::optionalString;

std::optional<QDateTime> DateTimeTimeZone::date(const QTimeZone& machineZone) const
{
    if (auto instant = serviceDate::parseDateTime(dateTime))
        return instant;
    QTimeZone zone = machineZone;
    if (timeZone && QTimeZone::isTimeZoneIdAvailable(timeZone->toUtf8()))
        zone = QTimeZone(timeZone->toUtf8());
    return graphDate::parseWallClock(dateTime, zone);
}

DateTimeTimeZone DateTimeTimeZone::fromJson(const QJsonObject& o)
{
    return {json::requireString(o, QStringLiteral("dateTime")),
            optionalString(o, QStringLiteral("timeZone"))};
}

PhysicalAddress PhysicalAddress::fromJson(const QJsonObject& o)
{
    return {optionalString(o, QStringLiteral("street")), optionalString(o, QStringLiteral("city")),
            optionalString(o, QStringLiteral("state")),
            optionalString(o, QStringLiteral("postalCode"))};
}

Location Location::fromJson(const QJsonObject& o)
{
    return {optionalString(o, QStringLiteral("displayName")),
            graphReply::optionalRecord<PhysicalAddress>(o, QStringLiteral("address"),
                                                        &PhysicalAddress::fromJson)};
}

AttendeeStatus AttendeeStatus::fromJson(const QJsonObject& o)
{
    return {optionalString(o, QStringLiteral("response"))};
}

Attendee Attendee::fromJson(const QJsonObject& o)
{
    return {graphReply::optionalRecord<EmailAddressDetail>(o, QStringLiteral("emailAddress"),
                                                           &EmailAddressDetail::fromJson),
            graphReply::optionalRecord<AttendeeStatus>(o, QStringLiteral("status"),
                                                       &AttendeeStatus::fromJson),
            optionalString(o, QStringLiteral("type"))};
}

MSCalendarEvent MSCalendarEvent::fromJson(const QJsonObject& o)
{
    MSCalendarEvent e;
    e.id = json::requireString(o, QStringLiteral("id"));
    e.subject = optionalString(o, QStringLiteral("subject"));
    e.bodyPreview = optionalString(o, QStringLiteral("bodyPreview"));
    e.start = graphReply::requireRecord<DateTimeTimeZone>(o, QStringLiteral("start"),
                                                          &DateTimeTimeZone::fromJson);
    e.end = graphReply::requireRecord<DateTimeTimeZone>(o, QStringLiteral("end"),
                                                        &DateTimeTimeZone::fromJson);
    e.location =
        graphReply::optionalRecord<Location>(o, QStringLiteral("location"), &Location::fromJson);
    e.organizer = graphReply::optionalRecord<Organizer>(o, QStringLiteral("organizer"),
                                                        &EmailRecipient::fromJson);
    e.attendees =
        graphReply::optionalList<Attendee>(o, QStringLiteral("attendees"), &Attendee::fromJson);
    e.webLink = optionalString(o, QStringLiteral("webLink"));
    e.importance = optionalString(o, QStringLiteral("importance"));
    e.isOnlineMeeting = optionalBool(o, QStringLiteral("isOnlineMeeting"));
    e.onlineMeetingUrl = optionalString(o, QStringLiteral("onlineMeetingUrl"));
    e.isCancelled = optionalBool(o, QStringLiteral("isCancelled"));
    return e;
}

} // namespace ovra
