#pragma once

#include "GoogleAccount.h"
#include "OAuthTokens.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace ovra {

/// What the cloud copy needs of the Google integration's account store and its token store.
/// None of these throws. The writes are awaited: the token store may take its time, and other
/// work runs meanwhile, never inside them.
class GoogleAccountStore
{
public:
    virtual ~GoogleAccountStore() = default;

    /// Every local account, enabled or not, in store order.
    virtual QList<GoogleAccount> googleAccounts() const = 0;
    virtual std::optional<GoogleAccount> account(const QString& providerUserId) const = 0;
    /// Stores the token set under the account with that provider user id, creating the account
    /// (fresh id, enabled) when there is none. A sign-out wipe that starts meanwhile wins:
    /// nothing of the write stays, and account() does not find the returned account.
    virtual QCoro::Task<GoogleAccount> addOrUpdateAccount(QString providerUserId,
                                                          std::optional<QString> email,
                                                          std::optional<QString> displayName,
                                                          OAuthTokens tokens) = 0;
    /// Deletes the account and its stored tokens.
    virtual QCoro::Task<> removeAccount(QUuid id) = 0;
    /// Deletes every local account and its tokens (sign-out): the accounts are gone when it
    /// first suspends, their tokens when it ends. False when something could not be removed;
    /// the next call removes it.
    virtual QCoro::Task<bool> removeAllLocalAccounts() = 0;
    virtual std::optional<OAuthTokens> loadTokens(const QUuid& accountId) const = 0;
};

} // namespace ovra
