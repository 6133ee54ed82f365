#pragma once

#include <QString>

namespace ovra {

/// A button on a notification; its identifier comes back as the response's action.
struct UserNotificationAction
{
    QString identifier;
    QString title;
    /// Picking it brings the application to the front.
    bool foreground = false;
    /// It deletes or discards something; kept for callers, the desktop shows it like any other.
    bool destructive = false;

    bool operator==(const UserNotificationAction&) const = default;
};

} // namespace ovra
