#include "IMAPKeychainManager.h"

#include "IMAPKeychainError.h"
#include "Json.h"
#include "Keychain.h"
#include "Log.h"

#include <QStringDecoder>

namespace ovra {

namespace {

const QString kLog = QStringLiteral("IMAPKeychain");
// The secret service reports failures as messages, without a numeric status.
constexpr int kNoStatus = -1;

QString itemAccount(const QUuid& id)
{
    return QStringLiteral("imap:") + json::uuidString(id) + QStringLiteral(":password");
}

QString service()
{
    return QString::fromLatin1(IMAPKeychainManager::kService);
}

} // namespace

IMAPKeychainManager::IMAPKeychainManager(Keychain& keychain) : m_keychain(keychain) {}

QCoro::Task<> IMAPKeychainManager::savePassword(QString password, QUuid accountId)
{
    if (!password.isValidUtf16())
        throw IMAPKeychainError::encodingFailed();
    try {
        co_await m_keychain.saveAsync(service(), itemAccount(accountId), password.toUtf8());
    } catch (const KeychainError&) {
        throw IMAPKeychainError::saveFailed(kNoStatus);
    }
    log::info(kLog, QStringLiteral("Saved password for account: ") + json::uuidString(accountId));
}

QCoro::Task<QString> IMAPKeychainManager::loadPassword(QUuid accountId)
{
    std::optional<QByteArray> data;
    try {
        data = co_await m_keychain.loadAsync(service(), itemAccount(accountId));
    } catch (const KeychainError&) {
        throw IMAPKeychainError::loadFailed(kNoStatus);
    }
    if (!data)
        throw IMAPKeychainError::notFound();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString password = utf8.decode(*data);
    if (utf8.hasError())
        throw IMAPKeychainError::decodingFailed();
    co_return password;
}

QCoro::Task<> IMAPKeychainManager::deletePassword(QUuid accountId)
{
    const QString id = json::uuidString(accountId);
    try {
        co_await m_keychain.removeAsync(service(), itemAccount(accountId));
        log::info(kLog, QStringLiteral("Deleted password for account: ") + id);
    } catch (const KeychainError&) {
        log::info(kLog, QStringLiteral("Failed to delete password for account: %1, status: %2")
                            .arg(id)
                            .arg(kNoStatus));
    }
}

QCoro::Task<bool> IMAPKeychainManager::deleteAllPasswords()
{
    try {
        co_await m_keychain.removeAllAsync(service());
    } catch (const KeychainError&) {
        log::info(kLog,
                  QStringLiteral("Failed to delete all passwords, status: %1").arg(kNoStatus));
        co_return false;
    }
    log::info(kLog, QStringLiteral("Deleted all IMAP passwords"));
    co_return true;
}

} // namespace ovra
