#pragma once

namespace ovra {

/// Why the desktop's notification service closed a notification, as its NotificationClosed
/// numbers it.
enum class DesktopCloseReason
{
    /// Timed out: the service's default, or one that ignores a request never to expire.
    Expired = 1,
    /// By the user.
    Dismissed = 2,
    /// By a CloseNotification.
    Closed = 3,
    Undefined = 4,
};

} // namespace ovra
