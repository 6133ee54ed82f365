#include "AppleRemindersManager.h"

#include "Clock.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

#include <QPointer>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AppleRemindersManager");
// Kept so that a disconnect survives a restart while consent stays granted.
const QString kDisconnectedKey = QStringLiteral("appleRemindersDisconnected");

} // namespace

const QString AppleRemindersManager::kDeniedText =
    QStringLiteral("Reminders access denied. Enable in Ovra Settings > Privacy > Reminders.");

AppleRemindersManager::AppleRemindersManager(EventStore& store, UserDefaults& defaults,
                                             const Clock& clock, NotificationCenter& center,
                                             QObject* parent)
    : QObject(parent), m_store(store), m_defaults(defaults), m_clock(clock), m_center(center)
{
    checkAuthorizationStatus();
}

AppleRemindersManager& AppleRemindersManager::shared()
{
    static AppleRemindersManager manager(EventStore::shared(), UserDefaults::standard(),
                                         Clock::system(), NotificationCenter::shared());
    return manager;
}

void AppleRemindersManager::checkAuthorizationStatus()
{
    const auto status = m_store.authorizationStatus(EventStore::EntityType::Reminder);
    if (status != m_status) {
        m_status = status;
        Q_EMIT authorizationStatusChanged();
    }
    setConnected(status == EventStore::AuthorizationStatus::FullAccess &&
                 !m_defaults.boolean(kDisconnectedKey).value_or(false));
    log::info(kComponent,
              QStringLiteral("Authorization status: %1, isConnected: %2")
                  .arg(static_cast<int>(status))
                  .arg(m_isConnected ? QStringLiteral("true") : QStringLiteral("false")));
}

QCoro::Task<bool> AppleRemindersManager::requestAccess()
{
    using Status = EventStore::AuthorizationStatus;
    m_defaults.remove(kDisconnectedKey);
    checkAuthorizationStatus();
    switch (m_status) {
    case Status::NotDetermined: {
        QPointer<AppleRemindersManager> self(this);
        const bool granted = co_await requestFullAccess();
        if (!self || !granted)
            co_return false;
        break;
    }
    case Status::FullAccess:
        setConnected(true);
        break;
    case Status::Restricted:
    case Status::Denied:
    case Status::WriteOnly:
        setError(kDeniedText);
        co_return false;
    default:
        co_return false;
    }
    co_await fetchReminders();
    m_center.post(QStringLiteral("appleRemindersDidConnect"));
    co_return true;
}

QCoro::Task<bool> AppleRemindersManager::requestFullAccess()
{
    QPointer<AppleRemindersManager> self(this);
    const auto answer = co_await m_store.requestFullAccess(EventStore::EntityType::Reminder);
    if (!self)
        co_return false;
    if (answer.error) {
        setError(*answer.error);
        log::info(kComponent, QStringLiteral("Error requesting access: ") + *answer.error);
        co_return false;
    }
    checkAuthorizationStatus();
    if (answer.granted) {
        log::info(kComponent, QStringLiteral("Access granted"));
    } else {
        log::info(kComponent, QStringLiteral("Access denied"));
        setError(kDeniedText);
    }
    co_return answer.granted;
}

void AppleRemindersManager::disconnect()
{
    m_defaults.setBool(kDisconnectedKey, true);
    setConnected(false);
    if (!m_reminders.isEmpty()) {
        m_reminders.clear();
        Q_EMIT remindersChanged();
    }
    if (m_lastSyncDate.isValid()) {
        m_lastSyncDate = QDateTime();
        Q_EMIT lastSyncDateChanged();
    }
    m_center.post(QStringLiteral("appleRemindersDidDisconnect"));
    log::info(kComponent, QStringLiteral("Disconnected"));
}

QCoro::Task<> AppleRemindersManager::fetchReminders()
{
    if (!m_isConnected) {
        log::info(kComponent, QStringLiteral("Not connected, skipping fetch"));
        co_return;
    }
    m_reminders = m_store.incompleteReminders();
    Q_EMIT remindersChanged();
    m_lastSyncDate = m_clock.now();
    Q_EMIT lastSyncDateChanged();
    setError(QString());
    log::info(kComponent,
              QStringLiteral("Fetched %1 incomplete reminders").arg(m_reminders.size()));
}

QCoro::Task<QList<LocalReminder>> AppleRemindersManager::fetchDueReminders()
{
    QList<LocalReminder> due;
    if (!m_isConnected)
        co_return due;
    const QList<LocalReminder> all = m_store.incompleteReminders();
    const QDateTime bound = m_clock.startOfDay(m_clock.today().addDays(1));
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
    if (!m_isConnected) {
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
        reminder = m_store.reminder(identifier);
    if (!reminder) {
        log::info(kComponent, QStringLiteral("Reminder not found: ") + identifier);
        co_return false;
    }
    co_return co_await markComplete(*reminder);
}

QCoro::Task<bool> AppleRemindersManager::markComplete(LocalReminder reminder)
{
    QString error;
    if (!m_store.markCompleted(reminder.identifier, m_clock.now(), &error)) {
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

void AppleRemindersManager::setConnected(bool connected)
{
    if (connected == m_isConnected)
        return;
    m_isConnected = connected;
    Q_EMIT isConnectedChanged();
}

void AppleRemindersManager::setError(const QString& error)
{
    if (error == m_error && error.isNull() == m_error.isNull())
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

} // namespace ovra
