#pragma once

#include <QString>
#include <QUuid>

namespace ovra {

class Keychain;

/// The IMAP passwords: one Keychain item per account, service "com.ovra.imap", account
/// "imap:<ID>:password", the password's UTF-8 bytes as data.
class IMAPKeychainManager
{
public:
    static constexpr const char* kService = "com.ovra.imap";

    explicit IMAPKeychainManager(Keychain& keychain);
    /// The instance the application built.
    static IMAPKeychainManager& shared();

    /// Replaces any earlier password of the account. Throws IMAPKeychainError.
    void savePassword(const QString& password, const QUuid& accountId);
    /// Throws IMAPKeychainError (notFound when the account has no password).
    QString loadPassword(const QUuid& accountId);
    /// Never throws; the outcome is logged.
    void deletePassword(const QUuid& accountId);
    /// Removes every IMAP password and nothing else. Never throws; the outcome is logged.
    void deleteAllPasswords();

private:
    Keychain& m_keychain;
};

} // namespace ovra
