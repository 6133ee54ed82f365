#include "AppleRemindersSourceFactory.h"

#include "AppleRemindersManager.h"
#include "AppleRemindersSource.h"

namespace ovra {

AppleRemindersSourceFactory::AppleRemindersSourceFactory(AppleRemindersManager& manager,
                                                         UserDefaults& defaults, const Clock& clock)
    : m_manager(manager), m_defaults(defaults), m_clock(clock)
{}

QCoro::Task<bool> AppleRemindersSourceFactory::isConnected()
{
    m_manager.checkAuthorizationStatus();
    co_return m_manager.isConnected();
}

std::optional<QDateTime> AppleRemindersSourceFactory::lastSyncDate() const
{
    if (!m_manager.isConnected())
        return std::nullopt;
    if (m_lastSource && m_lastSource->lastSyncDate())
        return m_lastSource->lastSyncDate();
    const QDateTime date = m_manager.lastSyncDate();
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

std::shared_ptr<SignalSourceProtocol> AppleRemindersSourceFactory::source()
{
    m_lastSource = AppleRemindersSource::create(m_manager, m_defaults, m_clock);
    return m_lastSource;
}

} // namespace ovra
