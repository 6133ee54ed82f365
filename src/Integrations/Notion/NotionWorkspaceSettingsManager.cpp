#include "NotionWorkspaceSettingsManager.h"

#include "Json.h"
#include "UserDefaults.h"

namespace ovra {

NotionWorkspaceSettingsManager::NotionWorkspaceSettingsManager(UserDefaults& defaults)
    : m_defaults(defaults)
{}

QString NotionWorkspaceSettingsManager::key(const QUuid& workspaceId)
{
    return userDefaultsKeyPrefix + json::uuidString(workspaceId);
}

NotionWorkspaceSettings NotionWorkspaceSettingsManager::settings(const QUuid& workspaceId) const
{
    const std::optional<QByteArray> data = m_defaults.data(key(workspaceId));
    if (!data)
        return {};
    return NotionWorkspaceSettings::fromJson(*data).value_or(NotionWorkspaceSettings{});
}

void NotionWorkspaceSettingsManager::save(const NotionWorkspaceSettings& settings,
                                          const QUuid& workspaceId)
{
    m_defaults.setData(key(workspaceId), settings.toJson());
}

void NotionWorkspaceSettingsManager::remove(const QUuid& workspaceId)
{
    m_defaults.remove(key(workspaceId));
}

void NotionWorkspaceSettingsManager::removeAll()
{
    m_defaults.removeWithPrefix(userDefaultsKeyPrefix);
}

} // namespace ovra
