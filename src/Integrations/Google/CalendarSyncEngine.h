#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

namespace ovra {

class AccountManager;
class PersonalEventStore;
class SyncSettingsStore;

/// The state of a sync between personal events and Google Calendar, as the settings screen
/// shows it: whether one runs, when the last one ended and how it failed. No sync is run in
/// this version, so the values keep their first state.
class CalendarSyncEngine : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSyncing READ isSyncing CONSTANT)
    Q_PROPERTY(QDateTime lastSyncDate READ lastSyncDate CONSTANT)
    Q_PROPERTY(QString syncError READ syncError CONSTANT)
    Q_PROPERTY(bool isSyncEnabled READ isSyncEnabled CONSTANT)

public:
    CalendarSyncEngine(AccountManager& accountManager, PersonalEventStore& eventStore,
                       SyncSettingsStore& settingsStore, QObject* parent = nullptr);

    bool isSyncing() const { return false; }
    /// Invalid: no sync has run.
    QDateTime lastSyncDate() const { return {}; }
    QString syncError() const { return {}; }
    /// The user's sync switch.
    bool isSyncEnabled() const;

    AccountManager& accountManager() const { return m_accountManager; }
    PersonalEventStore& eventStore() const { return m_eventStore; }
    SyncSettingsStore& settingsStore() const { return m_settingsStore; }

private:
    AccountManager& m_accountManager;
    PersonalEventStore& m_eventStore;
    SyncSettingsStore& m_settingsStore;
};

} // namespace ovra
