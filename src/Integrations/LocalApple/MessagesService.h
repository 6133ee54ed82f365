#pragma once

#include "MessagesDBReader.h"
#include "MessagesFeatureStatus.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>

namespace ovra {

class Clock;
class MessagesIndex;
class UserDefaults;

/// Switches the Messages feature on and off and copies new text messages from the database
/// the user pointed Ovra at into the encrypted index, reading off the GUI thread, one sync at
/// a time.
class MessagesService : public QObject
{
    Q_OBJECT

public:
    static const QString kPathKey;
    static constexpr int kBatchSize = 1000;
    /// Asks for the address book and starts reading it; may be unset.
    using ContactsAccess = std::function<QCoro::Task<>()>;

    MessagesService(MessagesIndex& index, UserDefaults& defaults, const Clock& clock,
                    MessagesDBReader::NameLookup names, QObject* parent = nullptr);

    MessagesIndex& index() const { return m_index; }
    MessagesFeatureStatus status() const;
    bool isSyncing() const { return m_isSyncing; }
    std::optional<QString> lastError() const { return m_lastError; }
    /// The "chat.db" file; empty until the user sets it.
    QString databasePath() const;
    void setDatabasePath(const QString& path);
    const MessagesDBReader::NameLookup& names() const { return m_names; }
    const Clock& clock() const { return m_clock; }
    void setContactsAccess(ContactsAccess access) { m_contactsAccess = std::move(access); }

    /// Records consent and, when the file can be read, runs the first sync.
    QCoro::Task<MessagesFeatureStatus> enable();
    /// Reads every row added since the last sync, a batch at a time.
    QCoro::Task<> sync();
    void disable();
    void deleteAllData();

Q_SIGNALS:
    void statusChanged();
    void isSyncingChanged();
    void lastErrorChanged();
    void databasePathChanged();

private:
    void setSyncing(bool syncing);
    void setLastError(const std::optional<QString>& error);

    MessagesIndex& m_index;
    UserDefaults& m_defaults;
    const Clock& m_clock;
    MessagesDBReader::NameLookup m_names;
    ContactsAccess m_contactsAccess;
    bool m_isSyncing = false;
    std::optional<QString> m_lastError;
};

} // namespace ovra
