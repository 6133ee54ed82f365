#pragma once

#include "UserNotificationContent.h"

namespace ovra {

/// The user's answer to a delivered notification: a click on it or one of its actions.
struct UserNotificationResponse
{
    /// The action identifier of a click on the notification itself.
    static inline const QString defaultActionIdentifier =
        QStringLiteral("ovra.notification.default");

    /// The request's identifier.
    QString notificationIdentifier;
    UserNotificationContent content;
    QString actionIdentifier;
};

} // namespace ovra
