#pragma once

#include <QCoro/QCoroTask>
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

    /// Replaces any earlier password of the account. Throws IMAPKeychainError.
    QCoro::Task<> savePassword(QString password, QUuid accountId);
    /// Throws IMAPKeychainError (notFound when the account has no password).
    QCoro::Task<QString> loadPassword(QUuid accountId);
    /// Never throws; the outcome is logged.
    QCoro::Task<> deletePassword(QUuid accountId);
    /// Removes every IMAP password and nothing else; false when the store refused. Never
    /// throws; the outcome is logged.
    QCoro::Task<bool> deleteAllPasswords();

private:
    Keychain& m_keychain;
};

} // namespace ovra
