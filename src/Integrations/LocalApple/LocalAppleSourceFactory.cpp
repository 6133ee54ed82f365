#include "LocalAppleSourceFactory.h"

#include "LocalAccessManager.h"

#include <utility>

namespace ovra {

LocalAppleSourceFactory::LocalAppleSourceFactory(LocalAccessManager& manager, MakeSource makeSource)
    : m_manager(manager), m_makeSource(std::move(makeSource))
{}

QCoro::Task<bool> LocalAppleSourceFactory::isConnected()
{
    m_manager.checkAuthorizationStatus();
    co_return m_manager.isConnected();
}

std::optional<QDateTime> LocalAppleSourceFactory::lastSyncDate() const
{
    if (!m_manager.isConnected())
        return std::nullopt;
    if (m_lastSource && m_lastSource->lastSyncDate())
        return m_lastSource->lastSyncDate();
    const QDateTime date = m_manager.lastSyncDate();
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

std::shared_ptr<SignalSourceProtocol> LocalAppleSourceFactory::source()
{
    m_lastSource = m_makeSource();
    return m_lastSource;
}

} // namespace ovra
