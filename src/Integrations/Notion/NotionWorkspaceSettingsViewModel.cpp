#include "NotionWorkspaceSettingsViewModel.h"

#include "AccountRowId.h"
#include "NotificationCenter.h"
#include "NotionWorkspaceSettingsManager.h"

namespace ovra {

NotionWorkspaceSettingsViewModel::NotionWorkspaceSettingsViewModel(
    QUuid workspaceId, QString workspaceName, NotionWorkspaceSettingsManager& store,
    NotificationCenter& center, Action onDismiss, Action onDisconnect, QObject* parent)
    : QObject(parent), m_workspaceId(workspaceId), m_workspaceName(std::move(workspaceName)),
      m_store(store), m_center(center), m_onDismiss(std::move(onDismiss)),
      m_onDisconnect(std::move(onDisconnect)), m_settings(store.settings(workspaceId))
{}

NotionWorkspaceSettingsViewModel* NotionWorkspaceSettingsViewModel::forAccount(
    const QString& accountId, const QString& workspaceName, NotionWorkspaceSettingsManager& store,
    NotificationCenter& center, Action onDismiss, Action onDisconnect, QObject* parent)
{
    const std::optional<QUuid> id = accountRow::uuid(accountId, QStringLiteral("notion"));
    if (!id)
        return nullptr;
    return new NotionWorkspaceSettingsViewModel(
        *id, workspaceName, store, center, std::move(onDismiss), std::move(onDisconnect), parent);
}

void NotionWorkspaceSettingsViewModel::save()
{
    m_store.save(m_settings, m_workspaceId);
    m_center.post(QStringLiteral("notionWorkspaceUpdated"), QVariant::fromValue(m_workspaceId));
}

void NotionWorkspaceSettingsViewModel::apply(const NotionWorkspaceSettings& next)
{
    if (next == m_settings)
        return;
    m_settings = next;
    save();
    Q_EMIT settingsChanged();
}

void NotionWorkspaceSettingsViewModel::setShowAssignedToMe(bool on)
{
    NotionWorkspaceSettings next = m_settings;
    next.showAssignedToMe = on;
    apply(next);
}

void NotionWorkspaceSettingsViewModel::setShowUnassigned(bool on)
{
    NotionWorkspaceSettings next = m_settings;
    next.showUnassigned = on;
    apply(next);
}

void NotionWorkspaceSettingsViewModel::setShowWithDueDate(bool on)
{
    NotionWorkspaceSettings next = m_settings;
    next.showWithDueDate = on;
    apply(next);
}

void NotionWorkspaceSettingsViewModel::setShowCompleted(bool on)
{
    NotionWorkspaceSettings next = m_settings;
    next.showCompleted = on;
    apply(next);
}

void NotionWorkspaceSettingsViewModel::resetToDefaults()
{
    // The reset itself is saved even when nothing changed; a change is saved once more.
    const bool changed = !(m_settings == NotionWorkspaceSettings{});
    m_settings = NotionWorkspaceSettings{};
    save();
    if (changed) {
        save();
        Q_EMIT settingsChanged();
    }
}

void NotionWorkspaceSettingsViewModel::dismiss()
{
    if (m_onDismiss)
        m_onDismiss();
}

void NotionWorkspaceSettingsViewModel::disconnect()
{
    // Copied first: closing the sheet may destroy this object.
    const Action onDisconnect = m_onDisconnect;
    dismiss();
    if (onDisconnect)
        onDisconnect();
}

} // namespace ovra
