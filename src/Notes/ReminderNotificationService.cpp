#include "ReminderNotificationService.h"

#include "Clock.h"
#include "Log.h"
#include "NotesText.h"
#include "NotificationRouter.h"
#include "Reminder.h"
#include "ReminderStore.h"

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("ReminderNotificationService");

} // namespace

ReminderNotificationService::ReminderNotificationService(UserNotificationCenter& center,
                                                         ReminderStore& store, const Clock& clock,
                                                         QObject* parent)
    : QObject(parent), m_center(center), m_store(store), m_clock(clock)
{
    registerCategories();
    // Kept with the reminder once the desktop shows it, so that a later launch does not show it
    // again; one whose Notify failed, or whose answer never came, comes back at the next launch.
    connect(&m_center, &UserNotificationCenter::shown, this,
            [this](const UserNotificationRequest& request, const DesktopNotificationId&) {
                if (request.content.categoryIdentifier == kCategoryIdentifier)
                    m_store.markShown(request.identifier);
            });
}

void ReminderNotificationService::registerCategories()
{
    m_center.setNotificationCategories({{kCategoryIdentifier, reminderNotificationActions()}});
}

QCoro::Task<bool> ReminderNotificationService::requestAuthorization()
{
    const UserNotificationCenter::Authorization answer = co_await m_center.requestAuthorization();
    if (answer.error) {
        log::info(kComponent, QStringLiteral("Authorization error: ") + *answer.error);
        co_return false;
    }
    log::info(kComponent, QStringLiteral("Authorization granted: ") +
                              (answer.granted ? QStringLiteral("true") : QStringLiteral("false")));
    co_return answer.granted;
}

UserNotificationCenter::AuthorizationStatus
ReminderNotificationService::checkAuthorizationStatus() const
{
    return m_center.authorizationStatus();
}

UserNotificationRequest ReminderNotificationService::request(const Reminder& reminder) const
{
    UserNotificationContent content;
    content.title = QStringLiteral("Reminder");
    content.subtitle = reminder.sourceSignalTitle;
    content.body = QStringLiteral("You asked me to remind you:\n") + reminder.intentSummary;
    content.sound = true;
    content.categoryIdentifier = kCategoryIdentifier;
    content.userInfo = {{NotificationRouter::kReminderIdKey, reminder.id},
                        {kSourceSignalIdKey, reminder.sourceSignalId},
                        {kSourceTypeKey, rawValue(reminder.sourceType)}};
    // A one-time reminder is an instant: wall-clock minutes would lose its seconds and, in the
    // hour that repeats when the clocks go back, name the wrong one of the two.
    return {reminder.id, content, UserNotificationTrigger::date(reminder.triggerTime)};
}

bool ReminderNotificationService::scheduleNotification(const Reminder& reminder)
{
    if (checkAuthorizationStatus() != UserNotificationCenter::AuthorizationStatus::Authorized) {
        log::info(kComponent, QStringLiteral("Not authorized to send notifications"));
        return false;
    }
    try {
        m_center.add(request(reminder));
    } catch (const UserNotificationError& e) {
        log::warning(kComponent,
                     QStringLiteral("Failed to schedule: ") + QString::fromUtf8(e.what()));
        return false;
    }
    log::info(kComponent,
              QStringLiteral("Scheduled notification for ") + notes::logDate(reminder.triggerTime));
    return true;
}

bool ReminderNotificationService::reschedule(const QString& reminderId, const QDateTime& to)
{
    const std::optional<Reminder> old = m_store.reminder(reminderId);
    if (!old || old->status != ReminderStatus::pending)
        return false;
    Reminder copy = *old;
    copy.id = notes::newId();
    copy.triggerTime = to;
    copy.status = ReminderStatus::pending;
    copy.createdAt = m_clock.now();
    copy.shown = false;
    // Unstored, the old reminder keeps its notification.
    if (!m_store.replaceReminder(reminderId, copy))
        return false;
    cancelNotification(reminderId);
    return scheduleNotification(copy);
}

bool ReminderNotificationService::takeOver(const QString& reminderId,
                                           const DesktopNotificationId& desktopId)
{
    const std::optional<Reminder> reminder = m_store.reminder(reminderId);
    if (!reminder || reminder->status != ReminderStatus::pending) {
        m_center.removeShownNotifications({desktopId});
        return false;
    }
    m_center.takeOver(request(*reminder), desktopId);
    return true;
}

bool ReminderNotificationService::showAgain(const QString& reminderId)
{
    const std::optional<Reminder> reminder = m_store.reminder(reminderId);
    if (!reminder || reminder->status != ReminderStatus::pending)
        return false;
    m_center.showAgain(request(*reminder));
    return true;
}

void ReminderNotificationService::cancelNotification(const QString& reminderId)
{
    m_center.removePendingNotificationRequests({reminderId});
    log::info(kComponent, QStringLiteral("Cancelled notification: ") + reminderId);
}

void ReminderNotificationService::handleAction(ReminderAction action, const QString& reminderId)
{
    const QDateTime now = m_clock.now();
    switch (action) {
    case ReminderAction::open:
        break;
    case ReminderAction::done:
        m_store.markCompleted(reminderId);
        break;
    case ReminderAction::snooze1h:
        reschedule(reminderId, now.addSecs(3600));
        break;
    case ReminderAction::snoozeTomorrow:
        reschedule(reminderId, m_clock.at(m_clock.local(now).date().addDays(1), QTime(9, 0)));
        break;
    case ReminderAction::dismiss:
        m_store.markDismissed(reminderId);
        break;
    }
}

void ReminderNotificationService::handleActionIdentifier(const QString& actionIdentifier,
                                                         const QString& reminderId)
{
    if (const auto action = reminderActionFromRawValue(actionIdentifier))
        handleAction(*action, reminderId);
}

QSet<QString> ReminderNotificationService::dueRequestIdentifiers() const
{
    QSet<QString> out;
    const QDateTime now = m_clock.now();
    for (const UserNotificationRequest& r : m_center.pendingNotificationRequests()) {
        const auto fires = m_center.nextFireTime(r.identifier);
        if (fires && *fires <= now)
            out.insert(r.identifier);
    }
    return out;
}

QSet<QString> ReminderNotificationService::deliveredIdentifiers() const
{
    QSet<QString> out;
    for (const UserNotificationRequest& r : m_center.deliveredNotifications())
        out.insert(r.identifier);
    return out;
}

} // namespace ovra
