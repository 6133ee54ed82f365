#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace ovra {

/// An attendee of a local event.
struct LocalParticipant
{
    /// Raw values follow the platform calendar store's participant states.
    enum class Status
    {
        Unknown = 0,
        Pending = 1,
        Accepted = 2,
        Declined = 3,
        Tentative = 4,
        Delegated = 5,
        Completed = 6,
        InProcess = 7,
    };

    /// The attendee's common name; absent when the file gives none.
    std::optional<QString> name;
    /// The attendee's address as written, usually "mailto:...".
    QUrl url;
    Status status = Status::Unknown;
    /// The address is one of the user's own addresses.
    bool isCurrentUser = false;
};

} // namespace ovra
