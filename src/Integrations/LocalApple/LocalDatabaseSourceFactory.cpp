#include "LocalDatabaseSourceFactory.h"

namespace ovra {

LocalDatabaseSourceFactory::LocalDatabaseSourceFactory(std::function<bool()> isConnected,
                                                       std::shared_ptr<SignalSourceProtocol> source)
    : m_isConnected(std::move(isConnected)), m_source(std::move(source))
{}

QCoro::Task<bool> LocalDatabaseSourceFactory::isConnected()
{
    co_return m_isConnected();
}

std::optional<QDateTime> LocalDatabaseSourceFactory::lastSyncDate() const
{
    return m_source->lastSyncDate();
}

} // namespace ovra
