#include "AppleRemindersManager.h"

#include "Clock.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

#include <QPointer>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AppleRemindersManager");

} // namespace

const QString AppleRemindersManager::kDeniedText =
    QStringLiteral("Reminders access denied. Connect Reminders in Settings to allow it.");

AppleRemindersManager::AppleRemindersManager(EventStore& store, UserDefaults& defaults,
                                             const Clock& clock, NotificationCenter& center,
                                             QObject* parent)
    : LocalAccessManager(Kind{EventStore::EntityType::Reminder, kComponent,
                              QStringLiteral("appleRemindersDisconnected"), kDeniedText,
                              QStringLiteral("appleRemindersDidConnect"),
                              QStringLiteral("appleRemindersDidDisconnect")},
                         store, defaults, clock, center, parent)
{}

QCoro::Task<> AppleRemindersManager::fetchAfterConnect()
{
    return fetchReminders();
}

void AppleRemindersManager::clearFetched()
{
    if (m_reminders.isEmpty())
        return;
    m_reminders.clear();
    Q_EMIT remindersChanged();
}

QCoro::Task<> AppleRemindersManager::fetchReminders()
{
    if (!isConnected()) {
        log::info(kComponent, QStringLiteral("Not connected, skipping fetch"));
        co_return;
    }
    QPointer<AppleRemindersManager> self(this);
    QList<LocalReminder> reminders = co_await store().incompleteRemindersInBackground();
    // Disconnected meanwhile: what was read is dropped with the rest.
    if (!self || !isConnected())
        co_return;
    m_reminders = std::move(reminders);
    Q_EMIT remindersChanged();
    markSynced();
    log::info(kComponent,
              QStringLiteral("Fetched %1 incomplete reminders").arg(m_reminders.size()));
}

QCoro::Task<QList<LocalReminder>> AppleRemindersManager::fetchDueReminders()
{
    QList<LocalReminder> due;
    if (!isConnected())
        co_return due;
    QPointer<AppleRemindersManager> self(this);
    const QList<LocalReminder> all = co_await store().incompleteRemindersInBackground();
    if (!self)
        co_return due;
    const QDateTime bound = clock().startOfDay(clock().today().addDays(1));
    for (const LocalReminder& reminder : all) {
        if (!reminder.due || *reminder.due <= bound)
            due.append(reminder);
    }
    log::info(kComponent,
              QStringLiteral("Found %1 total, %2 due/no-date").arg(all.size()).arg(due.size()));
    co_return due;
}

QCoro::Task<bool> AppleRemindersManager::completeReminder(QString identifier)
{
    // A disconnected integration must not change the user's files.
    if (!isConnected()) {
        log::info(kComponent,
                  QStringLiteral("Not connected, reminder left unchanged: ") + identifier);
        co_return false;
    }
    std::optional<LocalReminder> reminder;
    for (const LocalReminder& r : m_reminders) {
        if (r.identifier == identifier) {
            reminder = r;
            break;
        }
    }
    if (!reminder)
        reminder = store().reminder(identifier);
    if (!reminder) {
        log::info(kComponent, QStringLiteral("Reminder not found: ") + identifier);
        co_return false;
    }
    co_return co_await markComplete(*reminder);
}

QCoro::Task<bool> AppleRemindersManager::markComplete(LocalReminder reminder)
{
    QString error;
    if (!store().markCompleted(reminder.identifier, clock().now(), &error)) {
        log::info(kComponent, QStringLiteral("Error marking complete: ") + error);
        co_return false;
    }
    QPointer<AppleRemindersManager> self(this);
    co_await fetchReminders();
    if (self)
        log::info(kComponent,
                  QStringLiteral("Marked reminder complete: ") +
                      redact::text(reminder.title.value_or(QStringLiteral("untitled"))));
    co_return true;
}

} // namespace ovra
