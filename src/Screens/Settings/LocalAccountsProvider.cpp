#include "LocalAccountsProvider.h"

#include "LocalAccessManager.h"

namespace ovra {

LocalAccountsProvider::LocalAccountsProvider(LocalAccessManager& manager) : m_manager(manager) {}

QList<ProviderAccount> LocalAccountsProvider::accounts() const
{
    if (!m_manager.isConnected())
        return {};
    return {ProviderAccount{{}, {}, std::nullopt, m_manager.lastSyncDate(), {}, {}}};
}

QCoro::Task<bool> LocalAccountsProvider::connect(QString)
{
    co_return co_await m_manager.requestAccessAgain();
}

QCoro::Task<> LocalAccountsProvider::disconnect(QString, QUuid)
{
    m_manager.disconnect();
    co_return;
}

} // namespace ovra
