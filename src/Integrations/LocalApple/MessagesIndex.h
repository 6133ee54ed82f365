#pragma once

#include "LocalMessage.h"
#include "MessagesFeatureStatus.h"
#include "MessagesSyncState.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace ovra {

class Clock;
class Keychain;
class UserDefaults;

/// The messages read from the Messages database, sealed with AES-GCM under a key kept in the
/// secret store, plus the feature's switches and progress (plain). The list is capped, sealed
/// off the GUI thread, and never written under a key that is not safely stored.
class MessagesIndex : public QObject
{
    Q_OBJECT

public:
    static const QString kMessagesKey;
    static const QString kStateKey;
    /// Where a stored list that does not open is kept, so that a later fix can still read it.
    static const QString kUnreadableKey;
    static const QString kKeychainService;
    static const QString kKeychainAccount;
    static constexpr int kMaxMessages = 5000;

    MessagesIndex(UserDefaults& defaults, Keychain& keychain, const Clock& clock,
                  QObject* parent = nullptr);

    const QList<LocalMessage>& messages() const { return m_messages; }
    const MessagesSyncState& syncState() const { return m_syncState; }
    MessagesFeatureStatus status() const { return m_status; }
    void setStatus(const MessagesFeatureStatus& status);
    bool isFeatureEnabled() const { return m_syncState.isEnabled && m_syncState.hasUserConsent; }
    /// False when the key could not be read or stored: messages then stay in memory only.
    bool canPersistMessages() const { return m_keyUsable; }

    void enableWithConsent();
    void disable();
    void deleteAllData();
    /// Merges `batch` by id, keeps the newest kMaxMessages and stores the sealed list.
    QCoro::Task<> addMessages(QList<LocalMessage> batch);
    void setLastRowId(qint64 rowId);

Q_SIGNALS:
    void statusChanged();
    void messagesChanged();
    void syncStateChanged();

private:
    void loadOrCreateKey();
    void loadFromDisk();
    void saveState();
    QCoro::Task<> saveMessages();

    UserDefaults& m_defaults;
    Keychain& m_keychain;
    const Clock& m_clock;
    QByteArray m_key;
    bool m_keyUsable = false;
    QList<LocalMessage> m_messages;
    MessagesSyncState m_syncState;
    MessagesFeatureStatus m_status{LocalFeatureStatus::Kind::disabled};
    /// Moves on at every delete, so that a seal started before it is not stored after it.
    quint64 m_generation = 0;
};

} // namespace ovra
