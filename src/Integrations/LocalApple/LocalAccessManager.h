#pragma once

#include "EventStore.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>

namespace ovra {

class Clock;
class NotificationCenter;
class UserDefaults;

/// Consent and connection for one kind of local data (events or reminders): what the
/// calendar and reminders managers share.
class LocalAccessManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(
        int authorizationStatus READ authorizationStatusValue NOTIFY authorizationStatusChanged)
    Q_PROPERTY(QDateTime lastSyncDate READ lastSyncDate NOTIFY lastSyncDateChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    bool isConnected() const { return m_isConnected; }
    EventStore::AuthorizationStatus authorizationStatus() const { return m_status; }
    int authorizationStatusValue() const { return static_cast<int>(m_status); }
    /// When the last fetch ran; invalid before the first.
    QDateTime lastSyncDate() const { return m_lastSyncDate; }
    /// User-facing text of the last failure; null after a successful fetch.
    QString error() const { return m_error; }

    /// Reads the consent, and whether the user disconnected, into `isConnected`.
    void checkAuthorizationStatus();
    /// Connects, asking for consent when it was never given; true when connected.
    QCoro::Task<bool> requestAccess();
    /// The user's own connect from Settings: a refusal given in Ovra's dialog is asked again.
    QCoro::Task<bool> requestAccessAgain();
    /// Disconnects until the next `requestAccess()`, across restarts too.
    void disconnect();

Q_SIGNALS:
    void isConnectedChanged();
    void authorizationStatusChanged();
    void lastSyncDateChanged();
    void errorChanged();

protected:
    /// What tells one kind of local data from the other.
    struct Kind
    {
        EventStore::EntityType entity;
        /// The "[Component]" of the log lines.
        QString component;
        /// Kept so that a disconnect survives a restart while consent stays granted.
        QString disconnectedKey;
        QString deniedText;
        QString didConnect;
        QString didDisconnect;
    };

    LocalAccessManager(Kind kind, EventStore& store, UserDefaults& defaults, const Clock& clock,
                       NotificationCenter& center, QObject* parent);

    /// The fetch that follows a connect.
    virtual QCoro::Task<> fetchAfterConnect() = 0;
    /// Forgets what was fetched, on disconnect.
    virtual void clearFetched() = 0;
    /// Dates a successful fetch and clears the error.
    void markSynced();

    EventStore& store() const { return m_store; }
    const Clock& clock() const { return m_clock; }

private:
    QCoro::Task<bool> requestFullAccess();
    void setConnected(bool connected);
    void setError(const QString& error);

    const Kind m_kind;
    EventStore& m_store;
    UserDefaults& m_defaults;
    const Clock& m_clock;
    NotificationCenter& m_center;
    bool m_isConnected = false;
    /// Counts disconnects, so a connect knows whether one overtook it.
    quint64 m_disconnects = 0;
    EventStore::AuthorizationStatus m_status = EventStore::AuthorizationStatus::NotDetermined;
    QDateTime m_lastSyncDate;
    QString m_error;
};

} // namespace ovra
