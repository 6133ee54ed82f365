#pragma once

#include "UserNotificationAction.h"

#include <QList>

namespace ovra {

/// The actions offered by every notification whose content names this category.
struct UserNotificationCategory
{
    QString identifier;
    QList<UserNotificationAction> actions;

    bool operator==(const UserNotificationCategory&) const = default;
};

} // namespace ovra
