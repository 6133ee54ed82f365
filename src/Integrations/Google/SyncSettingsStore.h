#pragma once

#include <QString>

namespace ovra {

class UserDefaults;

/// The user's calendar sync switch, a boolean in the settings store that reads as off when
/// it was never set.
class SyncSettingsStore
{
public:
    static inline const QString kSyncEnabledKey = QStringLiteral("ovra.sync.enabled");

    explicit SyncSettingsStore(UserDefaults& defaults);

    UserDefaults& defaults() const { return m_defaults; }
    bool isSyncEnabled() const;

private:
    UserDefaults& m_defaults;
};

} // namespace ovra
