#pragma once

#include "AppleMailDBReader.h"
#include "AppleMailFeatureStatus.h"
#include "AppleMailSyncState.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <functional>

namespace ovra {

class Clock;
class UserDefaults;

/// The Apple Mail feature's switch, consent and last-sync figures, and the database file the
/// user pointed Ovra at. Only a small state record is kept; no mail content is stored.
class AppleMailManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString statusName READ statusName NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY messageCountChanged)
    Q_PROPERTY(QDateTime lastSyncTime READ lastSyncTimeValue NOTIFY lastSyncTimeChanged)
    Q_PROPERTY(
        QString databasePath READ databasePath WRITE setDatabasePath NOTIFY databasePathChanged)

public:
    static const QString kStateKey;
    static const QString kPathKey;
    /// Asks the user for the address book (names instead of addresses); may be unset.
    using ContactsAccess = std::function<QCoro::Task<>()>;

    AppleMailManager(UserDefaults& defaults, const Clock& clock,
                     AppleMailDBReader::NameLookup names, QObject* parent = nullptr);

    AppleMailFeatureStatus status() const { return m_status; }
    QString statusName() const { return m_status.name(); }
    QString statusText() const { return m_status.displayText(); }
    bool isSyncing() const { return m_isSyncing; }
    std::optional<QString> lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    int messageCount() const { return m_messageCount; }
    std::optional<QDateTime> lastSyncTime() const { return m_lastSyncTime; }
    QDateTime lastSyncTimeValue() const { return m_lastSyncTime.value_or(QDateTime()); }
    const AppleMailSyncState& syncState() const { return m_syncState; }
    /// The "Envelope Index" file; empty until the user sets it.
    QString databasePath() const;
    void setDatabasePath(const QString& path);
    const AppleMailDBReader::NameLookup& names() const { return m_names; }
    const Clock& clock() const { return m_clock; }
    void setContactsAccess(ContactsAccess access) { m_contactsAccess = std::move(access); }

    /// Records consent, switches the feature on and, when the file can be read, syncs.
    QCoro::Task<AppleMailFeatureStatus> enable();
    /// Counts the actionable messages of the last 48 hours; one sync at a time.
    QCoro::Task<> sync();
    void disable();
    void deleteAllData();

Q_SIGNALS:
    void statusChanged();
    void isSyncingChanged();
    void lastErrorChanged();
    void messageCountChanged();
    void lastSyncTimeChanged();
    void databasePathChanged();
    /// The persisted switches changed (enabled, consent).
    void syncStateChanged();

private:
    void setStatus(const AppleMailFeatureStatus& status);
    void setSyncing(bool syncing);
    void setLastError(const std::optional<QString>& error);
    void setCounts(int count, const std::optional<QDateTime>& time);
    void saveSyncState();

    UserDefaults& m_defaults;
    const Clock& m_clock;
    AppleMailDBReader::NameLookup m_names;
    ContactsAccess m_contactsAccess;
    AppleMailFeatureStatus m_status{LocalFeatureStatus::Kind::disabled};
    bool m_isSyncing = false;
    std::optional<QString> m_lastError;
    int m_messageCount = 0;
    std::optional<QDateTime> m_lastSyncTime;
    AppleMailSyncState m_syncState;
};

} // namespace ovra
