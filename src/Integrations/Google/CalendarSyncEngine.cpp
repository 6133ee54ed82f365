#include "CalendarSyncEngine.h"

#include "SyncSettingsStore.h"

namespace ovra {

CalendarSyncEngine::CalendarSyncEngine(AccountManager& accountManager,
                                       PersonalEventStore& eventStore,
                                       SyncSettingsStore& settingsStore, QObject* parent)
    : QObject(parent), m_accountManager(accountManager), m_eventStore(eventStore),
      m_settingsStore(settingsStore)
{}

bool CalendarSyncEngine::isSyncEnabled() const
{
    return m_settingsStore.isSyncEnabled();
}

} // namespace ovra
