#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace ovra {

/// A point in time as Google Calendar writes it: `dateTime` (RFC 3339) for a timed event,
/// `date` ("yyyy-MM-dd") for an all-day one. Kept as text; the reader chooses.
struct EventDateTime
{
    std::optional<QString> dateTime;
    std::optional<QString> date;
    std::optional<QString> timeZone;

    static EventDateTime fromJson(const QJsonObject& object);
};

/// One invited person of an event.
struct EventAttendee
{
    std::optional<QString> email;
    std::optional<QString> displayName;
    std::optional<QString> responseStatus;
    std::optional<bool> organizer;
    /// True when this attendee is the account's own user ("self" in the reply).
    std::optional<bool> isSelf;

    static EventAttendee fromJson(const QJsonObject& object);
};

/// Who organises an event.
struct EventOrganizer
{
    std::optional<QString> email;
    std::optional<QString> displayName;
    std::optional<bool> isSelf;

    static EventOrganizer fromJson(const QJsonObject& object);
};

/// One event of the Calendar API v3 (one occurrence of a recurring event), decoded only.
/// Every field but `id` may be missing or null; keys it does not name are ignored.
struct CalendarEvent
{
    QString id;
    std::optional<QString> summary;
    std::optional<QString> description;
    std::optional<EventDateTime> start;
    std::optional<EventDateTime> end;
    std::optional<QList<EventAttendee>> attendees;
    std::optional<QString> htmlLink;
    std::optional<QString> status;
    std::optional<EventOrganizer> organizer;

    /// Throws DecodeError when "id" is missing or a field has the wrong JSON type.
    static CalendarEvent fromJson(const QJsonObject& object);
};

/// The reply of an events list request; only its first page is ever read.
struct EventListResponse
{
    std::optional<QList<CalendarEvent>> items;
    std::optional<QString> nextPageToken;

    /// Throws DecodeError when the body is not such a reply.
    static EventListResponse fromJson(const QByteArray& body);
};

} // namespace ovra
