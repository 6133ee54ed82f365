#pragma once

#include "UserNotificationCenterDelegate.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace ovra {

class NotificationCenter;
class UserNotificationCenter;

/// The notification centre's one delegate for the life of the app. Opening the evening report
/// posts "showEveningReport"; a click on a reminder posts "reminderTapped" with its user info;
/// a reminder's action buttons go to the reminder handler, held until one is set.
class NotificationRouter : public QObject, public UserNotificationCenterDelegate
{
    Q_OBJECT
public:
    static inline const QString kEveningReportIdentifier = QStringLiteral("ovra.evening.report");
    static inline const QString kShowEveningReport = QStringLiteral("showEveningReport");
    static inline const QString kReminderTapped = QStringLiteral("reminderTapped");
    static inline const QString kReminderIdKey = QStringLiteral("reminderId");

    /// Receives a reminder notification's action identifier and reminder identifier; it ignores
    /// identifiers that are not reminder actions.
    using ReminderHandler =
        std::function<void(const QString& actionIdentifier, const QString& reminderId)>;

    /// Becomes `center`'s delegate and posts its events on `events`.
    NotificationRouter(UserNotificationCenter& center, NotificationCenter& events,
                       QObject* parent = nullptr);
    ~NotificationRouter() override;

    /// The reminder service's handler; responses that arrived before it are handed over now.
    void setReminderHandler(ReminderHandler handler);

    void didReceive(const UserNotificationResponse& response) override;

private:
    struct HeldAction
    {
        QString actionIdentifier;
        QString reminderId;
    };

    UserNotificationCenter& m_center;
    NotificationCenter& m_events;
    ReminderHandler m_reminderHandler;
    QList<HeldAction> m_held;
};

} // namespace ovra
