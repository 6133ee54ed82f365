#pragma once

#include "TodoistAccountSettings.h"

#include <QUuid>

namespace ovra {

class UserDefaults;

/// Keeps each Todoist account's filter switches in the user defaults, under its row id; every
/// read goes to the store, so a change applies to the next client that is built.
class TodoistAccountSettingsManager
{
public:
    static inline const QString userDefaultsKeyPrefix = QStringLiteral("todoistAccountSettings_");

    explicit TodoistAccountSettingsManager(UserDefaults& defaults);

    /// The stored switches; the defaults when none are stored or they do not decode.
    TodoistAccountSettings settings(const QUuid& accountId) const;
    void save(const TodoistAccountSettings& settings, const QUuid& accountId);
    /// Removes an account's entry (the account was removed).
    void remove(const QUuid& accountId);

    static QString key(const QUuid& accountId);

private:
    UserDefaults& m_defaults;
};

} // namespace ovra
