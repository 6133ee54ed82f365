#pragma once

#include "TodoistAccountSettings.h"

#include <QObject>
#include <QUuid>
#include <functional>

namespace ovra {

class NotificationCenter;
class TodoistAccountSettingsManager;

/// The preferences sheet of one Todoist account: its four filter switches, saved at every
/// change (and announced as "todoistAccountUpdated"), a reset to the defaults, and the
/// account's disconnect after the user confirmed it.
class TodoistAccountSettingsViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString accountName READ accountName CONSTANT)
    Q_PROPERTY(bool showDueToday READ showDueToday WRITE setShowDueToday NOTIFY settingsChanged)
    Q_PROPERTY(bool showHighPriority READ showHighPriority WRITE setShowHighPriority NOTIFY
                   settingsChanged)
    Q_PROPERTY(bool showAllTasks READ showAllTasks WRITE setShowAllTasks NOTIFY settingsChanged)
    Q_PROPERTY(bool showCompleted READ showCompleted WRITE setShowCompleted NOTIFY settingsChanged)
public:
    /// Ends the sheet; the caller closes it.
    using Action = std::function<void()>;

    TodoistAccountSettingsViewModel(QUuid accountId, QString accountName,
                                    TodoistAccountSettingsManager& store,
                                    NotificationCenter& center, Action onDismiss,
                                    Action onDisconnect, QObject* parent = nullptr);

    /// The sheet of an accounts-list row "todoist-<row id>"; null when the rest is no UUID.
    static TodoistAccountSettingsViewModel*
    forAccount(const QString& accountId, const QString& accountName,
               TodoistAccountSettingsManager& store, NotificationCenter& center, Action onDismiss,
               Action onDisconnect, QObject* parent = nullptr);

    QString accountName() const { return m_accountName; }
    const TodoistAccountSettings& settings() const { return m_settings; }
    bool showDueToday() const { return m_settings.showDueToday; }
    bool showHighPriority() const { return m_settings.showHighPriority; }
    bool showAllTasks() const { return m_settings.showAllTasks; }
    bool showCompleted() const { return m_settings.showCompleted; }
    void setShowDueToday(bool on) { change(&TodoistAccountSettings::showDueToday, on); }
    void setShowHighPriority(bool on) { change(&TodoistAccountSettings::showHighPriority, on); }
    void setShowAllTasks(bool on) { change(&TodoistAccountSettings::showAllTasks, on); }
    void setShowCompleted(bool on) { change(&TodoistAccountSettings::showCompleted, on); }

    /// Puts the four switches back to their defaults and saves them.
    Q_INVOKABLE void resetToDefaults();
    Q_INVOKABLE void dismiss();
    /// The user confirmed: the sheet closes first, then the account is disconnected.
    Q_INVOKABLE void disconnect();

Q_SIGNALS:
    void settingsChanged();

private:
    void change(bool TodoistAccountSettings::*flag, bool on);
    void save();

    QUuid m_accountId;
    QString m_accountName;
    TodoistAccountSettingsManager& m_store;
    NotificationCenter& m_center;
    Action m_onDismiss;
    Action m_onDisconnect;
    TodoistAccountSettings m_settings;
};

} // namespace ovra
