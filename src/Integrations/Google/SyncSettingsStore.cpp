#include "SyncSettingsStore.h"

#include "UserDefaults.h"

namespace ovra {

SyncSettingsStore::SyncSettingsStore(UserDefaults& defaults) : m_defaults(defaults) {}

bool SyncSettingsStore::isSyncEnabled() const
{
    return m_defaults.boolean(kSyncEnabledKey).value_or(false);
}

} // namespace ovra
