#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace ovra {

/// What a notification shows and carries back in the user's response.
struct UserNotificationContent
{
    QString title;
    /// Shown as the first line of the body; the desktop service has no subtitle of its own.
    QString subtitle;
    QString body;
    /// The desktop's default notification sound.
    bool sound = true;
    /// Chooses the actions offered (see UserNotificationCategory); empty for none.
    QString categoryIdentifier;
    /// Handed back with the response; values must be representable in JSON.
    QVariantMap userInfo;

    QJsonObject toJson() const;
    /// Throws DecodeError.
    static UserNotificationContent fromJson(const QJsonObject& o);

    bool operator==(const UserNotificationContent&) const = default;
};

} // namespace ovra
