#include "IMAPAccountsProvider.h"

#include "IMAPAccountManager.h"

namespace ovra {

IMAPAccountsProvider::IMAPAccountsProvider(IMAPAccountManager& manager) : m_manager(manager) {}

QList<ProviderAccount> IMAPAccountsProvider::accounts() const
{
    QList<ProviderAccount> out;
    for (const IMAPAccount& account : m_manager.accounts())
        out.append({account.id, account.email, std::nullopt, account.createdAt, {}, {}});
    return out;
}

QCoro::Task<bool> IMAPAccountsProvider::connect(QString)
{
    co_return false;
}

QCoro::Task<> IMAPAccountsProvider::disconnect(QString, QUuid accountId)
{
    co_await m_manager.removeAccount(accountId);
}

} // namespace ovra
