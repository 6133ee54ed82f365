#include "AISettingsViewModel.h"

#include "AIServiceManager.h"
#include "SummaryCache.h"

#include <algorithm>

namespace ovra {

AISettingsViewModel::AISettingsViewModel(AIServiceManager& manager, SummaryCache& cache,
                                         const UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_manager(manager), m_cache(cache), m_defaults(defaults)
{
    connect(&m_manager, &AIServiceManager::isEnabledChanged, this,
            &AISettingsViewModel::isEnabledChanged);
    connect(&m_manager, &AIServiceManager::connectionStatusChanged, this,
            &AISettingsViewModel::connectionStatusChanged);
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
