#pragma once

#include "GoogleAccount.h"
#include "OAuthTokens.h"

#include <QList>

namespace ovra {

/// What the cloud copy needs of the Google integration's account store and its token store.
/// None of these throws.
class GoogleAccountStore
{
public:
    virtual ~GoogleAccountStore() = default;

    /// Every local account, enabled or not, in store order.
    virtual QList<GoogleAccount> googleAccounts() const = 0;
    virtual std::optional<GoogleAccount> account(const QString& providerUserId) const = 0;
    /// Stores the token set under the account with that provider user id, creating the account
    /// (fresh id, enabled) when there is none.
    virtual GoogleAccount addOrUpdateAccount(const QString& providerUserId,
                                             const std::optional<QString>& email,
                                             const std::optional<QString>& displayName,
                                             const OAuthTokens& tokens) = 0;
    /// Deletes the account and its stored tokens.
    virtual void removeAccount(const QUuid& id) = 0;
    /// Deletes every local account and its tokens (sign-out).
    virtual void removeAllLocalAccounts() = 0;
    virtual std::optional<OAuthTokens> loadTokens(const QUuid& accountId) const = 0;
};

} // namespace ovra
