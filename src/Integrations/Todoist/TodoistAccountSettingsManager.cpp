#include "TodoistAccountSettingsManager.h"

#include "Json.h"
#include "UserDefaults.h"

namespace ovra {

TodoistAccountSettingsManager::TodoistAccountSettingsManager(UserDefaults& defaults)
    : m_defaults(defaults)
{}

QString TodoistAccountSettingsManager::key(const QUuid& accountId)
{
    return userDefaultsKeyPrefix + json::uuidString(accountId);
}

TodoistAccountSettings TodoistAccountSettingsManager::settings(const QUuid& accountId) const
{
    const std::optional<QByteArray> data = m_defaults.data(key(accountId));
    if (!data)
        return {};
    return TodoistAccountSettings::fromJson(*data).value_or(TodoistAccountSettings{});
}

void TodoistAccountSettingsManager::save(const TodoistAccountSettings& settings,
                                         const QUuid& accountId)
{
    m_defaults.setData(key(accountId), settings.toJson());
}

void TodoistAccountSettingsManager::remove(const QUuid& accountId)
{
    m_defaults.remove(key(accountId));
}

} // namespace ovra
