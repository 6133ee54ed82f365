#pragma once

#include "OutlookMessage.h"

#include <QDateTime>
#include <QTimeZone>

namespace ovra {

/// An event's start or end: wall-clock text and the zone it is meant in.
struct DateTimeTimeZone
{
    QString dateTime;
    std::optional<QString> timeZone;

    /// The instant, or none when the text cannot be read. A text with its own zone designator
    /// wins over `timeZone`; a zone name that is not known, or none, means `machineZone`.
    std::optional<QDateTime> date(const QTimeZone& machineZone) const;

    static DateTimeTimeZone fromJson(const QJsonObject& o);
};

struct PhysicalAddress
{
    std::optional<QString> street;
    std::optional<QString> city;
    std::optional<QString> state;
    std::optional<QString> postalCode;

    static PhysicalAddress fromJson(const QJsonObject& o);
};

struct Location
{
    std::optional<QString> displayName;
    std::optional<PhysicalAddress> address;

    static Location fromJson(const QJsonObject& o);
};

struct AttendeeStatus
{
    std::optional<QString> response;

    static AttendeeStatus fromJson(const QJsonObject& o);
};

struct Attendee
{
    std::optional<EmailAddressDetail> emailAddress;
    std::optional<AttendeeStatus> status;
    std::optional<QString> type;

    static Attendee fromJson(const QJsonObject& o);
};

/// The organiser ({"emailAddress": {...}}).
using Organizer = EmailRecipient;

/// One Outlook calendar event as Graph's calendar view lists it.
struct MSCalendarEvent
{
    QString id;
    std::optional<QString> subject;
    std::optional<QString> bodyPreview;
    DateTimeTimeZone start;
    DateTimeTimeZone end;
    std::optional<Location> location;
    std::optional<Organizer> organizer;
    std::optional<QList<Attendee>> attendees;
    std::optional<QString> webLink;
    std::optional<QString> importance;
    std::optional<bool> isOnlineMeeting;
    std::optional<QString> onlineMeetingUrl;
    std::optional<bool> isCancelled;

    /// Throws DecodeError.
    static MSCalendarEvent fromJson(const QJsonObject& o);
};

} // namespace ovra
