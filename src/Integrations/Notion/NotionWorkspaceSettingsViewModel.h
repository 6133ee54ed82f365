#pragma once

#include "NotionWorkspaceSettings.h"

#include <QObject>
#include <QUuid>
#include <functional>

namespace ovra {

class NotificationCenter;
class NotionWorkspaceSettingsManager;

/// The preferences sheet of one Notion workspace: its four filter switches, saved at every
/// change (and announced as "notionWorkspaceUpdated"), a reset to the defaults, and the
/// workspace's disconnect after the user confirmed it.
class NotionWorkspaceSettingsViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString workspaceName READ workspaceName CONSTANT)
    Q_PROPERTY(bool showAssignedToMe READ showAssignedToMe WRITE setShowAssignedToMe NOTIFY
                   settingsChanged)
    Q_PROPERTY(
        bool showUnassigned READ showUnassigned WRITE setShowUnassigned NOTIFY settingsChanged)
    Q_PROPERTY(
        bool showWithDueDate READ showWithDueDate WRITE setShowWithDueDate NOTIFY settingsChanged)
    Q_PROPERTY(bool showCompleted READ showCompleted WRITE setShowCompleted NOTIFY settingsChanged)
public:
    /// Ends the sheet; the caller closes it.
    using Action = std::function<void()>;

    NotionWorkspaceSettingsViewModel(QUuid workspaceId, QString workspaceName,
                                     NotionWorkspaceSettingsManager& store,
                                     NotificationCenter& center, Action onDismiss,
                                     Action onDisconnect, QObject* parent = nullptr);

    /// The sheet of an accounts-list row "notion-<row id>"; null when the rest is no UUID.
    static NotionWorkspaceSettingsViewModel*
    forAccount(const QString& accountId, const QString& workspaceName,
               NotionWorkspaceSettingsManager& store, NotificationCenter& center, Action onDismiss,
               Action onDisconnect, QObject* parent = nullptr);

    QString workspaceName() const { return m_workspaceName; }
    const NotionWorkspaceSettings& settings() const { return m_settings; }
    bool showAssignedToMe() const { return m_settings.showAssignedToMe; }
    bool showUnassigned() const { return m_settings.showUnassigned; }
    bool showWithDueDate() const { return m_settings.showWithDueDate; }
    bool showCompleted() const { return m_settings.showCompleted; }
    void setShowAssignedToMe(bool on);
    void setShowUnassigned(bool on);
    void setShowWithDueDate(bool on);
    void setShowCompleted(bool on);

    /// Puts the four switches back to their defaults and saves them.
    Q_INVOKABLE void resetToDefaults();
    Q_INVOKABLE void dismiss();
    /// The user confirmed: the sheet closes first, then the workspace is disconnected.
    Q_INVOKABLE void disconnect();

Q_SIGNALS:
    void settingsChanged();

private:
    void apply(const NotionWorkspaceSettings& next);
    void save();

    QUuid m_workspaceId;
    QString m_workspaceName;
    NotionWorkspaceSettingsManager& m_store;
    NotificationCenter& m_center;
    Action m_onDismiss;
    Action m_onDisconnect;
    NotionWorkspaceSettings m_settings;
};

} // namespace ovra
