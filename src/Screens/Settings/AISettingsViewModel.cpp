#include "AISettingsViewModel.h"

#include "AIServiceManager.h"
#include "Clock.h"
#include "SummaryCache.h"

#include <algorithm>

namespace ovra {

AISettingsViewModel::AISettingsViewModel(AIServiceManager& manager, SummaryCache& cache,
                                         const UserDefaults& defaults, const Clock& clock,
                                         QObject* parent)
    : QObject(parent), m_manager(manager), m_cache(cache), m_defaults(defaults), m_clock(clock)
{
    connect(&m_manager, &AIServiceManager::isEnabledChanged, this,
            &AISettingsViewModel::isEnabledChanged);
    connect(&m_manager, &AIServiceManager::connectionStatusChanged, this,
            &AISettingsViewModel::connectionStatusChanged);
    // The count is shown only while the switch is on: read it afresh when it comes back.
    connect(&m_manager, &AIServiceManager::isEnabledChanged, this,
            &AISettingsViewModel::remainingTodayChanged);
    connect(&m_manager, &AIServiceManager::dailyCountChanged, this,
            &AISettingsViewModel::remainingTodayChanged);
    m_nextDay.setSingleShot(true);
    connect(&m_nextDay, &QTimer::timeout, this, [this] {
        Q_EMIT remainingTodayChanged();
        scheduleNextDay();
    });
    scheduleNextDay();
}

void AISettingsViewModel::scheduleNextDay()
{
    const QDateTime now = m_clock.now();
    const QDateTime midnight = m_clock.startOfDay(m_clock.addDays(now, 1));
    m_nextDay.start(std::max<qint64>(now.msecsTo(midnight), 1000));
}

bool AISettingsViewModel::isEnabled() const
{
    return m_manager.isEnabled();
}

void AISettingsViewModel::setEnabled(bool enabled)
{
    if (enabled != m_manager.isEnabled())
        m_manager.setEnabled(enabled);
}

QString AISettingsViewModel::statusKind() const
{
    switch (m_manager.connectionStatus().kind) {
    case AIConnectionStatus::Kind::connected:
        return QStringLiteral("connected");
    case AIConnectionStatus::Kind::invalidKey:
        return QStringLiteral("invalidKey");
    case AIConnectionStatus::Kind::rateLimited:
        return QStringLiteral("rateLimited");
    case AIConnectionStatus::Kind::notConfigured:
        return QStringLiteral("notConfigured");
    case AIConnectionStatus::Kind::networkError:
        return QStringLiteral("networkError");
    }
    return {};
}

QString AISettingsViewModel::statusText() const
{
    return m_manager.connectionStatus().displayText();
}

qint64 AISettingsViewModel::remainingToday() const
{
    return std::max<qint64>(0, AIServiceManager::dailyLimit(m_defaults) - m_cache.getDailyCount());
}

} // namespace ovra
