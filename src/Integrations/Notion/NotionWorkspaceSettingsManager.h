#pragma once

#include "NotionWorkspaceSettings.h"

#include <QUuid>

namespace ovra {

class UserDefaults;

/// Keeps each workspace's filter switches in the user defaults, under its row id; every read
/// goes to the store, so a change applies to the next client that is built.
class NotionWorkspaceSettingsManager
{
public:
    static inline const QString userDefaultsKeyPrefix = QStringLiteral("notionWorkspaceSettings_");

    explicit NotionWorkspaceSettingsManager(UserDefaults& defaults);

    /// The stored switches; the defaults when none are stored or they do not decode.
    NotionWorkspaceSettings settings(const QUuid& workspaceId) const;
    void save(const NotionWorkspaceSettings& settings, const QUuid& workspaceId);
    /// Removes a workspace's entry (the workspace was removed).
    void remove(const QUuid& workspaceId);
    /// Removes every workspace's entry (sign-out).
    void removeAll();

    static QString key(const QUuid& workspaceId);

private:
    UserDefaults& m_defaults;
};

} // namespace ovra
