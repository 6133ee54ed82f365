#pragma once

#include "AccountProviderManager.h"

namespace ovra {

class ConnectionManager;

/// The accounts of a service whose connections live in a back-end table, for the accounts
/// list: `list` names them; connect and removal go through the connection manager.
class ConnectionAccountsProvider : public AccountProviderManager
{
public:
    using Lister = std::function<QList<ProviderAccount>()>;

    ConnectionAccountsProvider(ConnectionManager& connections, Lister list);

    QList<ProviderAccount> accounts() const override { return m_list(); }
    QCoro::Task<bool> connect(QString providerId) override;
    /// A null id removes every account of the service.
    QCoro::Task<> disconnect(QString providerId, QUuid accountId) override;

private:
    ConnectionManager& m_connections;
    Lister m_list;
};

} // namespace ovra
