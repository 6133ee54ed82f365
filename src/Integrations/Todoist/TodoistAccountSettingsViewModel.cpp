#include "TodoistAccountSettingsViewModel.h"

#include "AccountRowId.h"
#include "NotificationCenter.h"
#include "TodoistAccountSettingsManager.h"

namespace ovra {

TodoistAccountSettingsViewModel::TodoistAccountSettingsViewModel(
    QUuid accountId, QString accountName, TodoistAccountSettingsManager& store,
    NotificationCenter& center, Action onDismiss, Action onDisconnect, QObject* parent)
    : QObject(parent), m_accountId(accountId), m_accountName(std::move(accountName)),
      m_store(store), m_center(center), m_onDismiss(std::move(onDismiss)),
      m_onDisconnect(std::move(onDisconnect)), m_settings(store.settings(accountId))
{}

TodoistAccountSettingsViewModel* TodoistAccountSettingsViewModel::forAccount(
    const QString& accountId, const QString& accountName, TodoistAccountSettingsManager& store,
    NotificationCenter& center, Action onDismiss, Action onDisconnect, QObject* parent)
{
    const std::optional<QUuid> id = accountRow::uuid(accountId, QStringLiteral("todoist"));
    if (!id)
        return nullptr;
    return new TodoistAccountSettingsViewModel(
        *id, accountName, store, center, std::move(onDismiss), std::move(onDisconnect), parent);
}

void TodoistAccountSettingsViewModel::save()
{
    m_store.save(m_settings, m_accountId);
    m_center.post(QStringLiteral("todoistAccountUpdated"), QVariant::fromValue(m_accountId));
}

void TodoistAccountSettingsViewModel::change(bool TodoistAccountSettings::*flag, bool on)
{
    if (m_settings.*flag == on)
        return;
    m_settings.*flag = on;
    save();
    Q_EMIT settingsChanged();
}

void TodoistAccountSettingsViewModel::resetToDefaults()
{
    // The reset itself is saved even when nothing changed; a change is saved once more.
    const bool changed = !(m_settings == TodoistAccountSettings{});
    m_settings = TodoistAccountSettings{};
    save();
    if (changed) {
        save();
        Q_EMIT settingsChanged();
    }
}

void TodoistAccountSettingsViewModel::dismiss()
{
    if (m_onDismiss)
        m_onDismiss();
}

void TodoistAccountSettingsViewModel::disconnect()
{
    // Copied first: closing the sheet may destroy this object.
    const Action onDisconnect = m_onDisconnect;
    dismiss();
    if (onDisconnect)
        onDisconnect();
}

} // namespace ovra
