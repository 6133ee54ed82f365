#include "NotionAccountsProvider.h"

#include "NotionAuthManager.h"

namespace ovra {

NotionAccountsProvider::NotionAccountsProvider(NotionAuthManager& manager) : m_manager(manager) {}

QList<ProviderAccount> NotionAccountsProvider::accounts() const
{
    QList<ProviderAccount> out;
    for (const NotionWorkspace& workspace : m_manager.workspaces())
        out.append(
            {workspace.id, workspace.label(), std::nullopt, workspace.createdAt, std::nullopt, {}});
    return out;
}

QCoro::Task<bool> NotionAccountsProvider::connect(QString /*providerId*/)
{
    co_return co_await m_manager.connect();
}

std::optional<ConnectFailure> NotionAccountsProvider::connectFailure() const
{
    return m_manager.connections().lastFailure();
}

QCoro::Task<> NotionAccountsProvider::disconnect(QString /*providerId*/, QUuid accountId)
{
    if (accountId.isNull())
        co_await m_manager.disconnectAll();
    else
        co_await m_manager.disconnect(accountId);
}

} // namespace ovra
