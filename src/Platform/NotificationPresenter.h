#pragma once

#include "DesktopCloseReason.h"
#include "DesktopNotificationId.h"
#include "UserNotificationAction.h"
#include "UserNotificationContent.h"
#include "UserNotificationResponse.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <optional>

namespace ovra {

/// Shows notifications on the desktop and reports the user's responses to them.
class NotificationPresenter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    /// nullopt when notifications can be shown, else why not.
    virtual QCoro::Task<std::optional<QString>> checkAvailability() = 0;
    /// Shows the notification now with `actions` as its buttons; a notification of the same
    /// identifier that is still shown is replaced.
    virtual void present(const QString& identifier, const UserNotificationContent& content,
                         const QList<UserNotificationAction>& actions) = 0;
    /// Takes the notification shown for `identifier` off the desktop; nothing when none is.
    virtual void close(const QString& identifier) = 0;
    /// Takes the notification the desktop shows under `desktopId` off it, one an earlier run
    /// showed too, when the service instance that gave the id still runs; nothing otherwise.
    virtual void closeByDesktopId(const DesktopNotificationId& desktopId) = 0;
    /// Shows `identifier`'s notification in place of the one the desktop shows under
    /// `desktopId` (an earlier run's), so that what the user does with it is told to this run.
    /// When the service instance that gave the id is gone (it stopped, or was another login's),
    /// its notifications went with it and this one is shown anew, once, at the service's
    /// instance now; nothing when that cannot be told.
    virtual void replaceShown(const QString& identifier, const UserNotificationContent& content,
                              const QList<UserNotificationAction>& actions,
                              const DesktopNotificationId& desktopId) = 0;

Q_SIGNALS:
    void responded(const ovra::UserNotificationResponse& response);
    /// The desktop shows `identifier`'s notification under `desktopId`, which closes it from a
    /// later run too, as long as the service instance that gave it runs.
    void shown(const QString& identifier, const ovra::DesktopNotificationId& desktopId);
    /// The desktop no longer shows the notification under `desktopId` for `reason` (the user or
    /// a timeout closed it, or a close asked for); one an earlier run showed too.
    void desktopClosed(const ovra::DesktopNotificationId& desktopId,
                       ovra::DesktopCloseReason reason);
};

} // namespace ovra
