#pragma once

#include "AccountProviderManager.h"

namespace ovra {

class LocalAccessManager;

/// The calendars or the reminders of this machine for the accounts list: one account while
/// connected, dated by the last fetch.
class LocalAccountsProvider : public AccountProviderManager
{
public:
    explicit LocalAccountsProvider(LocalAccessManager& manager);

    QList<ProviderAccount> accounts() const override;
    /// Asks for access; true when granted.
    QCoro::Task<bool> connect(QString providerId) override;
    QCoro::Task<> disconnect(QString providerId, QUuid accountId) override;

private:
    LocalAccessManager& m_manager;
};

} // namespace ovra
