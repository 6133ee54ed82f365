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

/// The calendars of this machine: consent, connection, and the events of today and tomorrow.
class AppleCalendarManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(
        int authorizationStatus READ authorizationStatusValue NOTIFY authorizationStatusChanged)
    Q_PROPERTY(QDateTime lastSyncDate READ lastSyncDate NOTIFY lastSyncDateChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    AppleCalendarManager(EventStore& store, UserDefaults& defaults, const Clock& clock,
                         NotificationCenter& center, QObject* parent = nullptr);
    static AppleCalendarManager& shared();

    static const QString kDeniedText;

    bool isConnected() const { return m_isConnected; }
    EventStore::AuthorizationStatus authorizationStatus() const { return m_status; }
    int authorizationStatusValue() const { return static_cast<int>(m_status); }
    /// The result of the last fetch of the window.
    const QList<LocalEvent>& events() const { return m_events; }
    /// When that fetch ran; invalid before the first.
    QDateTime lastSyncDate() const { return m_lastSyncDate; }
    /// User-facing text of the last failure; null after a successful fetch.
    QString error() const { return m_error; }

    /// Reads the consent, and whether the user disconnected, into `isConnected`.
    void checkAuthorizationStatus();
    /// Connects, asking for consent when it was never given; true when connected.
    QCoro::Task<bool> requestAccess();
    /// Disconnects until the next `requestAccess()`, across restarts too.
    void disconnect();
    /// Events from local midnight today for 48 hours; empty while disconnected.
    QCoro::Task<QList<LocalEvent>> fetchUpcomingEvents();
    QCoro::Task<> refreshEvents();

Q_SIGNALS:
    void isConnectedChanged();
    void authorizationStatusChanged();
    void eventsChanged();
    void lastSyncDateChanged();
    void errorChanged();

private:
    QList<LocalEvent> queryWindow() const;
    void storeFetch(QList<LocalEvent> events);
    void setConnected(bool connected);
    void setError(const QString& error);

    EventStore& m_store;
    UserDefaults& m_defaults;
    const Clock& m_clock;
    NotificationCenter& m_center;
    bool m_isConnected = false;
    EventStore::AuthorizationStatus m_status = EventStore::AuthorizationStatus::NotDetermined;
    QList<LocalEvent> m_events;
    QDateTime m_lastSyncDate;
    QString m_error;
};

} // namespace ovra
