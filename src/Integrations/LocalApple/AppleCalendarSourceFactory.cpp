#include "AppleCalendarSourceFactory.h"

#include "AppleCalendarManager.h"
#include "AppleCalendarSource.h"

namespace ovra {

AppleCalendarSourceFactory::AppleCalendarSourceFactory(AppleCalendarManager& manager,
                                                       UserDefaults& defaults, const Clock& clock)
    : m_manager(manager), m_defaults(defaults), m_clock(clock)
{}

QCoro::Task<bool> AppleCalendarSourceFactory::isConnected()
{
    m_manager.checkAuthorizationStatus();
    co_return m_manager.isConnected();
}

std::optional<QDateTime> AppleCalendarSourceFactory::lastSyncDate() const
{
    if (!m_manager.isConnected())
        return std::nullopt;
    if (m_lastSource && m_lastSource->lastSyncDate())
        return m_lastSource->lastSyncDate();
    const QDateTime date = m_manager.lastSyncDate();
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

std::shared_ptr<SignalSourceProtocol> AppleCalendarSourceFactory::source()
{
    m_lastSource = AppleCalendarSource::create(m_manager, m_defaults, m_clock);
    return m_lastSource;
}

} // namespace ovra
