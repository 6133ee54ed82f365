#pragma once

#include "UserNotificationContent.h"
#include "UserNotificationTrigger.h"

namespace ovra {

/// A notification to show when its trigger fires; the identifier names it for replacement
/// and removal.
struct UserNotificationRequest
{
    QString identifier;
    UserNotificationContent content;
    UserNotificationTrigger trigger;

    QJsonObject toJson() const;
    /// Throws DecodeError.
    static UserNotificationRequest fromJson(const QJsonObject& o);

    bool operator==(const UserNotificationRequest&) const = default;
};

} // namespace ovra
