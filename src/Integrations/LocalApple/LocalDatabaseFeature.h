#pragma once

#include "LocalFeatureStatus.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <functional>
#include <optional>

namespace ovra {

class Clock;
class UserDefaults;

/// A feature that reads another program's database at the file the user pointed Ovra at
/// (Messages, Mail): the file setting, the one-sync-at-a-time flag and last error, and what its
/// settings panel shows and does.
class LocalDatabaseFeature : public QObject
{
    Q_OBJECT

public:
    /// A sender's name for a handle or address; the raw value when none is known.
    using NameLookup = std::function<QString(const QString& handle)>;
    /// Asks for the address book and starts reading it; may be unset.
    using ContactsAccess = std::function<QCoro::Task<>()>;

    /// The database file; empty until the user sets it.
    QString databasePath() const;
    void setDatabasePath(const QString& path);
    const NameLookup& names() const { return m_names; }
    const Clock& clock() const { return m_clock; }
    void setContactsAccess(ContactsAccess access) { m_contactsAccess = std::move(access); }
    bool isSyncing() const { return m_isSyncing; }
    std::optional<QString> lastError() const { return m_lastError; }

    /// Switched on: the panel shows its enabled card.
    virtual bool isSwitchedOn() const = 0;
    virtual bool hasUserConsent() const = 0;
    virtual LocalFeatureStatus::Kind statusKind() const = 0;
    /// The status in the words the panel shows.
    virtual QString statusText() const = 0;
    virtual int messageCount() const = 0;
    virtual std::optional<QDateTime> lastSyncTime() const = 0;

    /// Records consent, switches the feature on and, when the file can be read, syncs.
    virtual QCoro::Task<LocalFeatureStatus> enable() = 0;
    virtual QCoro::Task<> sync() = 0;
    virtual void disable() = 0;
    virtual void deleteAllData() = 0;

Q_SIGNALS:
    /// Something the panel shows changed: the status, the sync flag, the last error, the file,
    /// the switch, the consent, the count or the last sync time.
    void changed();
    /// The file changed; changed() follows.
    void databasePathChanged();

protected:
    LocalDatabaseFeature(UserDefaults& defaults, const Clock& clock, QString pathKey,
                         NameLookup names, QObject* parent);

    const ContactsAccess& contactsAccess() const { return m_contactsAccess; }
    void setSyncing(bool syncing);
    void setLastError(const std::optional<QString>& error);

    UserDefaults& m_defaults;
    const Clock& m_clock;

private:
    QString m_pathKey;
    NameLookup m_names;
    ContactsAccess m_contactsAccess;
    bool m_isSyncing = false;
    std::optional<QString> m_lastError;
};

} // namespace ovra
