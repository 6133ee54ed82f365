#pragma once

#include "LocalMessage.h"
#include "MessagesFeatureStatus.h"
#include "MessagesSyncState.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <optional>

namespace ovra {

class Clock;
class Keychain;
class UserDefaults;

/// The messages read from the Messages database, sealed with AES-GCM under a key kept in the
/// secret store, plus the feature's switches and progress (plain). The list is capped, sealed
/// off the GUI thread, and never written under a key that is not safely stored. The key and the
/// list are opened on a worker, and only once the feature was switched on or a list is stored.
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

    /// Reads the plain state; starts opening the list when consent is recorded or one is stored.
    MessagesIndex(UserDefaults& defaults, Keychain& keychain, const Clock& clock,
                  QObject* parent = nullptr);
    ~MessagesIndex() override;

    /// Reads (or first creates) the key and opens the stored list, once; later calls wait for
    /// the same opening.
    QCoro::Task<> open();
    bool isOpen() const { return m_isOpen; }

    const QList<LocalMessage>& messages() const { return m_messages; }
    const MessagesSyncState& syncState() const { return m_syncState; }
    MessagesFeatureStatus status() const { return m_status; }
    void setStatus(const MessagesFeatureStatus& status);
    bool isFeatureEnabled() const { return m_syncState.isEnabled && m_syncState.hasUserConsent; }
    /// False when the key could not be read or stored (or is not read yet): messages then stay
    /// in memory only.
    bool canPersistMessages() const { return m_keyUsable; }

    /// Moves on at every delete: work begun before one writes nothing after it.
    quint64 generation() const { return m_generation; }

    void enableWithConsent();
    void disable();
    void deleteAllData();
    /// Merges `batch` by id (into the opened list), keeps the newest kMaxMessages and stores the
    /// sealed list.
    QCoro::Task<> addMessages(QList<LocalMessage> batch);
    void setLastRowId(qint64 rowId);
    /// Another database file: its rows are read from the first.
    void resetProgress();

Q_SIGNALS:
    void statusChanged();
    void messagesChanged();
    void syncStateChanged();

private:
    /// What the worker found: the key, and the stored list when it opened.
    struct Opened
    {
        QByteArray key;
        bool keyUsable = false;
        QList<LocalMessage> messages;
        /// A list was stored but did not open under the key.
        bool unreadable = false;
    };

    static Opened openStored(Keychain& keychain, std::optional<QByteArray> box);
    void startOpening();
    void finishOpening(const Opened& opened, const std::optional<QByteArray>& box,
                       quint64 generation);
    void loadState();
    void saveState();
    QCoro::Task<> saveMessages();

    UserDefaults& m_defaults;
    Keychain& m_keychain;
    const Clock& m_clock;
    QByteArray m_key;
    bool m_keyUsable = false;
    bool m_isOpen = false;
    /// The worker's read of the key and the list, and the step that takes its result in.
    QFuture<Opened> m_reading;
    std::optional<QFuture<void>> m_opening;
    QList<LocalMessage> m_messages;
    MessagesSyncState m_syncState;
    MessagesFeatureStatus m_status{LocalFeatureStatus::Kind::disabled};
    /// Moves on at every delete, so that a seal started before it is not stored after it.
    quint64 m_generation = 0;
};

} // namespace ovra
