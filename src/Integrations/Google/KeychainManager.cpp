#include "KeychainManager.h"

#include "GoogleKeychainManager.h"
#include "Keychain.h"
#include "Log.h"

namespace ovra {
namespace {

const QString kTokens = QStringLiteral("oauth_tokens");
const QString kUserInfo = QStringLiteral("user_info");

QString service()
{
    return QString::fromLatin1(GoogleKeychainManager::kService);
}

} // namespace

KeychainManager::KeychainManager(Keychain& keychain) : m_keychain(keychain) {}

void KeychainManager::saveTokens(const OAuthTokens& tokens)
{
    m_keychain.save(service(), kTokens, tokens.toJson());
}

std::optional<OAuthTokens> KeychainManager::loadTokens() const
{
    const std::optional<QByteArray> data = load(kTokens);
    try {
        return data ? std::optional(OAuthTokens::fromJson(*data)) : std::nullopt;
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::optional<GoogleUserInfo> KeychainManager::loadUserInfo() const
{
    const std::optional<QByteArray> data = load(kUserInfo);
    try {
        return data ? std::optional(GoogleUserInfo::fromJson(*data)) : std::nullopt;
    } catch (const Error&) {
        return std::nullopt;
    }
}

void KeychainManager::deleteTokens()
{
    remove(kTokens);
}

void KeychainManager::deleteUserInfo()
{
    remove(kUserInfo);
}

std::optional<QByteArray> KeychainManager::load(const QString& account) const
{
    try {
        return m_keychain.load(service(), account);
    } catch (const KeychainError&) {
        return std::nullopt;
    }
}

void KeychainManager::remove(const QString& account)
{
    try {
        m_keychain.remove(service(), account);
    } catch (const KeychainError& e) {
        log::error(QStringLiteral("KeychainManager"),
                   QStringLiteral("Failed to delete item: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace ovra
