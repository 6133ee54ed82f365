#pragma once

#include "EventStore.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>

namespace ovra {

class Clock;
class NotificationCenter;
class UserDefaults;

/// The reminder lists of this machine: consent, connection, due tasks and completing them.
class AppleRemindersManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(
        int authorizationStatus READ authorizationStatusValue NOTIFY authorizationStatusChanged)
    Q_PROPERTY(QDateTime lastSyncDate READ lastSyncDate NOTIFY lastSyncDateChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    AppleRemindersManager(EventStore& store, UserDefaults& defaults, const Clock& clock,
                          NotificationCenter& center, QObject* parent = nullptr);
    static AppleRemindersManager& shared();

    static const QString kDeniedText;

    bool isConnected() const { return m_isConnected; }
    EventStore::AuthorizationStatus authorizationStatus() const { return m_status; }
    int authorizationStatusValue() const { return static_cast<int>(m_status); }
    /// Incomplete reminders from the last `fetchReminders()`.
    const QList<LocalReminder>& reminders() const { return m_reminders; }
    /// When that fetch ran; invalid before the first.
    QDateTime lastSyncDate() const { return m_lastSyncDate; }
    /// User-facing text of the last failure; null when there is none.
    QString error() const { return m_error; }

    /// Reads the consent, and whether the user disconnected, into `isConnected`.
    void checkAuthorizationStatus();
    /// Connects, asking for consent when it was never given; true when connected.
    QCoro::Task<bool> requestAccess();
    /// Disconnects until the next `requestAccess()`, across restarts too.
    void disconnect();
    QCoro::Task<> fetchReminders();
    /// Incomplete reminders without a due date or due by the start of tomorrow.
    QCoro::Task<QList<LocalReminder>> fetchDueReminders();
    /// Completes the reminder; false when disconnected, unknown or not written.
    QCoro::Task<bool> completeReminder(QString identifier);

Q_SIGNALS:
    void isConnectedChanged();
    void authorizationStatusChanged();
    void remindersChanged();
    void lastSyncDateChanged();
    void errorChanged();

private:
    QCoro::Task<bool> requestFullAccess();
    QCoro::Task<bool> markComplete(LocalReminder reminder);
    void setConnected(bool connected);
    void setError(const QString& error);

    EventStore& m_store;
    UserDefaults& m_defaults;
    const Clock& m_clock;
    NotificationCenter& m_center;
    bool m_isConnected = false;
    EventStore::AuthorizationStatus m_status = EventStore::AuthorizationStatus::NotDetermined;
    QList<LocalReminder> m_reminders;
    QDateTime m_lastSyncDate;
    QString m_error;
};

} // namespace ovra
