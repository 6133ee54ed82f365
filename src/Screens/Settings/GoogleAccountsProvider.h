#pragma once

#include "AccountProviderManager.h"

namespace ovra {

class AccountManager;
class GoogleAuthManager;

/// The Google accounts for the accounts list: connected through the browser sign-in, removed
/// here (with their tokens and cached signals), from the cloud copy and at Google.
class GoogleAccountsProvider : public AccountProviderManager
{
public:
    GoogleAccountsProvider(AccountManager& accounts, GoogleAuthManager& auth);

    QList<ProviderAccount> accounts() const override;
    QCoro::Task<bool> connect(QString providerId) override;
    QCoro::Task<> disconnect(QString providerId, QUuid accountId) override;
    /// A status the sync reports and the sign-out wipe post no event.
    void observeChanges(QObject* context, std::function<void()> onChange) override;

private:
    AccountManager& m_accounts;
    GoogleAuthManager& m_auth;
};

} // namespace ovra
