#pragma once

#include "UserNotificationAction.h"

#include <QList>
#include <QString>
#include <optional>

namespace ovra {

/// The buttons of a reminder notification, in the order they are offered.
enum class ReminderAction
{
    open,
    done,
    snooze1h,
    snoozeTomorrow,
    dismiss,
};

/// The action identifier ("REMINDER_DONE"...).
QString rawValue(ReminderAction action);
/// None for every other identifier, a click on the notification itself among them.
std::optional<ReminderAction> reminderActionFromRawValue(const QString& raw);
/// The five actions as the notification offers them.
QList<UserNotificationAction> reminderNotificationActions();

} // namespace ovra
