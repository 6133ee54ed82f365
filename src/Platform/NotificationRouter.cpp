#include "NotificationRouter.h"

#include "NotificationCenter.h"
#include "UserNotificationCenter.h"
#include "UserNotificationResponse.h"

namespace ovra {

NotificationRouter::NotificationRouter(UserNotificationCenter& center, NotificationCenter& events,
                                       QObject* parent)
    : QObject(parent), m_center(center), m_events(events)
{
    m_center.setDelegate(this);
}

NotificationRouter::~NotificationRouter()
{
    if (m_center.delegate() == this)
        m_center.setDelegate(nullptr);
}

void NotificationRouter::setReminderHandler(ReminderHandler handler)
{
    m_reminderHandler = std::move(handler);
    if (!m_reminderHandler)
        return;
    const QList<HeldAction> held = std::exchange(m_held, {});
    for (const HeldAction& action : held)
        m_reminderHandler(action.actionIdentifier, action.reminderId);
}

void NotificationRouter::didReceive(const UserNotificationResponse& response)
{
    if (response.notificationIdentifier == kEveningReportIdentifier) {
        m_events.post(kShowEveningReport);
        return;
    }
    const QVariant reminderId = response.content.userInfo.value(kReminderIdKey);
    if (reminderId.typeId() != QMetaType::QString)
        return;
    if (response.actionIdentifier == UserNotificationResponse::defaultActionIdentifier) {
        m_events.post(kReminderTapped, response.content.userInfo);
        return;
    }
    if (m_reminderHandler)
        m_reminderHandler(response.actionIdentifier, reminderId.toString());
    else
        m_held.append({response.actionIdentifier, reminderId.toString()});
}

} // namespace ovra
