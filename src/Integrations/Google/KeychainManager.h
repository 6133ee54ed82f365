#pragma once

#include "GoogleUserInfo.h"
#include "OAuthTokens.h"

#include <optional>

namespace ovra {

class Keychain;

/// The single signed-in Google user's token set ("oauth_tokens") and profile ("user_info") in
/// the Keychain service "com.ovra.google.oauth", beside the per-account items, which it never
/// touches.
class KeychainManager
{
public:
    explicit KeychainManager(Keychain& keychain);

    /// Replaces the set in place. Throws KeychainError.
    void saveTokens(const OAuthTokens& tokens);
    /// None when missing, unreadable or not a token set.
    std::optional<OAuthTokens> loadTokens() const;
    std::optional<GoogleUserInfo> loadUserInfo() const;
    /// Never throw; a failure is logged.
    void deleteTokens();
    void deleteUserInfo();

private:
    std::optional<QByteArray> load(const QString& account) const;
    void remove(const QString& account);

    Keychain& m_keychain;
};

} // namespace ovra
