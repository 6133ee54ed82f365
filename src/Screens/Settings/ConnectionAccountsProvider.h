#pragma once

#include "AccountProviderManager.h"
#include "ServiceAccountManager.h"

namespace ovra {

class ConnectionManager;

/// The accounts of a service whose connections live in a back-end table, for the accounts
/// list: the manager's rows by their labels; connect and removal go through its connections.
class ConnectionAccountsProvider : public AccountProviderManager
{
public:
    /// Lists the manager's rows in its order.
    template <typename Record, typename Client>
    explicit ConnectionAccountsProvider(ServiceAccountManager<Record, Client>& manager)
        : ConnectionAccountsProvider(manager.connections(), [&manager] {
              QList<ProviderAccount> rows;
              for (const Record& record : manager.accounts())
                  rows.append({record.id,
                               record.label(),
                               std::nullopt,
                               record.createdAt,
                               std::nullopt,
                               {}});
              return rows;
          })
    {}

    QList<ProviderAccount> accounts() const override { return m_list(); }
    QCoro::Task<bool> connect(QString providerId) override;
    std::optional<ConnectFailure> connectFailure() const override;
    /// A null id removes every account of the service.
    QCoro::Task<> disconnect(QString providerId, QUuid accountId) override;

private:
    using Lister = std::function<QList<ProviderAccount>()>;

    ConnectionAccountsProvider(ConnectionManager& connections, Lister list);

    ConnectionManager& m_connections;
    Lister m_list;
};

} // namespace ovra
