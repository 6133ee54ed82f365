#pragma once

#include "IMAPAccount.h"
#include "SessionScope.h"
#include "WipeResult.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>

namespace ovra {

class IMAPClient;
class IMAPCloudSync;
class IMAPKeychainManager;
class NotificationCenter;
class PersistenceController;
class SqliteDatabase;
class UserDefaults;

/// The connected IMAP mailboxes of this machine: rows of IMAPAccountEntity in the local
/// store, each tied to its Keychain password and its back-end copy. Posts "imapAccountDidAdd",
/// "imapAccountDidRemove" and "imapAccountsDidChange".
class IMAPAccountManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
public:
    /// `defaults` holds the accounts' cached signals, removed with the accounts; the
    /// notifications above go to `center`.
    IMAPAccountManager(PersistenceController& persistence, IMAPKeychainManager& keychain,
                       IMAPClient& client, IMAPCloudSync& cloudSync, NotificationCenter& center,
                       UserDefaults& defaults, QObject* parent = nullptr);

    /// Every stored account, oldest first.
    const QList<IMAPAccount>& accounts() const { return m_accounts; }
    QList<IMAPAccount> enabledAccounts() const;
    /// The user's own mail addresses, lower-cased: every stored account's, enabled or not.
    /// Changes with accountsChanged().
    QSet<QString> ownAddresses() const;
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }

    /// Replaces `accounts()` with the store's content.
    void loadAccounts();
    /// Tests the server once more, then stores password, row and back-end copy. Throws
    /// IMAPConnectionError (refused), IMAPKeychainError (password not stored) or SqliteError
    /// (row not stored); nothing is left stored in any case.
    QCoro::Task<IMAPAccount> addAccount(QString email, IMAPProvider provider, QString host,
                                        int port, IMAPSecurity security, QString username,
                                        QString password);
    /// Tests the stored server settings with a new password; when they pass, stores the
    /// password and lifts the needs-reauth mark. Throws as addAccount() does, and
    /// IMAPConnectionError when the account is gone; nothing changes then.
    QCoro::Task<IMAPAccount> reauthenticate(QUuid id, QString password);
    QCoro::Task<> removeAccount(QUuid id);
    /// Restores the back end's accounts after sign-in; a local account with the address of a
    /// restored one gives way to it. Failures end in lastError().
    QCoro::Task<> syncFromCloud();
    /// Sign-out wipe of the local data; the back-end rows stay. False when the accounts or
    /// their passwords could not all be removed.
    QCoro::Task<WipeResult> removeAllAccounts();
    /// Creates or overwrites the account's row.
    void upsertLocalAccount(const IMAPAccount& account);
    /// The server refused the stored password: the account is stored as needing a new one and
    /// is not logged in to again until the user enters it.
    void markNeedsReauth(QUuid id, const QString& message);

Q_SIGNALS:
    void accountsChanged();
    void isLoadingChanged();
    void lastErrorChanged();

private:
    void setAccounts(QList<IMAPAccount> accounts);
    void setLoading(bool loading);
    void setLastError(std::optional<QString> error);
    void insertRow(SqliteDatabase& db, const IMAPAccount& account);
    void removeCachedSignals(const QUuid& id);
    /// Drops the local rows the remote ones replace; returns (replaced id, restored id) pairs.
    QList<QPair<QUuid, QUuid>> dropLocalDuplicates(const QList<IMAPAccount>& remote);
    /// Moves the password of a replaced account to its restored copy when that has none.
    QCoro::Task<> handOverPassword(QUuid from, QUuid to, SessionScope scope);

    PersistenceController& m_persistence;
    IMAPKeychainManager& m_keychain;
    IMAPClient& m_client;
    IMAPCloudSync& m_cloudSync;
    NotificationCenter& m_center;
    UserDefaults& m_defaults;
    QList<IMAPAccount> m_accounts;
    bool m_isLoading = false;
    std::optional<QString> m_lastError;
};

} // namespace ovra
