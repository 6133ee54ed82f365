#include "ConnectionAccountsProvider.h"

#include "ConnectionManager.h"

namespace ovra {

ConnectionAccountsProvider::ConnectionAccountsProvider(ConnectionManager& connections, Lister list)
    : m_connections(connections), m_list(std::move(list))
{}

QCoro::Task<bool> ConnectionAccountsProvider::connect(QString /*providerId*/)
{
    co_return co_await m_connections.connect();
}

std::optional<ConnectFailure> ConnectionAccountsProvider::connectFailure() const
{
    return m_connections.lastFailure();
}

QCoro::Task<> ConnectionAccountsProvider::disconnect(QString /*providerId*/, QUuid accountId)
{
    if (accountId.isNull())
        co_await m_connections.disconnectAll();
    else
        co_await m_connections.disconnect(accountId);
}

} // namespace ovra
