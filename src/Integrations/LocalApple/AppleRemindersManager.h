#pragma once

#include "LocalAccessManager.h"

#include <QList>

namespace ovra {

/// The reminder lists of this machine: consent, connection, due tasks and completing them.
class AppleRemindersManager : public LocalAccessManager
{
    Q_OBJECT

public:
    AppleRemindersManager(EventStore& store, UserDefaults& defaults, const Clock& clock,
                          NotificationCenter& center, QObject* parent = nullptr);

    static const QString kDeniedText;

    /// Incomplete reminders from the last `fetchReminders()`.
    const QList<LocalReminder>& reminders() const { return m_reminders; }

    QCoro::Task<> fetchReminders();
    /// Incomplete reminders without a due date or due by the start of tomorrow.
    QCoro::Task<QList<LocalReminder>> fetchDueReminders();
    /// Completes the reminder; false when disconnected, unknown or not written.
    QCoro::Task<bool> completeReminder(QString identifier);

Q_SIGNALS:
    void remindersChanged();

private:
    QCoro::Task<> fetchAfterConnect() override;
    void clearFetched() override;
    QCoro::Task<bool> markComplete(LocalReminder reminder);

    QList<LocalReminder> m_reminders;
};

} // namespace ovra
