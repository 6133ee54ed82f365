#pragma once

#include "AccountProviderManager.h"

namespace ovra {

class NotionAuthManager;

/// The connected Notion workspaces for the accounts list, labelled by name, else Notion's id.
class NotionAccountsProvider : public AccountProviderManager
{
public:
    explicit NotionAccountsProvider(NotionAuthManager& manager);

    QList<ProviderAccount> accounts() const override;
    QCoro::Task<bool> connect(QString providerId) override;
    std::optional<ConnectFailure> connectFailure() const override;
    QCoro::Task<> disconnect(QString providerId, QUuid accountId) override;

private:
    NotionAuthManager& m_manager;
};

} // namespace ovra
