#include "MicrosoftAccountsProvider.h"

#include "MicrosoftAuthManager.h"

namespace ovra {

MicrosoftAccountsProvider::MicrosoftAccountsProvider(MicrosoftAuthManager& manager)
    : m_manager(manager)
{}

QList<ProviderAccount> MicrosoftAccountsProvider::accounts() const
{
    QList<ProviderAccount> out;
    for (const MicrosoftAccount& account : m_manager.accounts()) {
        out.append({account.id, account.microsoftUserEmail.value_or(account.microsoftUserId),
                    std::nullopt, account.createdAt, std::nullopt, account.enabledServices()});
    }
    return out;
}

QCoro::Task<bool> MicrosoftAccountsProvider::connect(QString providerId)
{
    co_return co_await m_manager.connect(providerId);
}

QCoro::Task<> MicrosoftAccountsProvider::disconnect(QString providerId, QUuid accountId)
{
    co_await m_manager.disableService(providerId, accountId);
}

} // namespace ovra
