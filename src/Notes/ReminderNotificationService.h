#pragma once

#include "ReminderAction.h"
#include "UserNotificationCenter.h"

#include <QObject>
#include <QSet>

namespace ovra {

class Clock;
class ReminderStore;
struct Reminder;

/// Turns stored reminders into local notifications of the "OVRA_REMINDER" category and carries
/// out the actions the user picks on them. Reminders change through the store only; the
/// decision ledger is never touched here. GUI thread only.
class ReminderNotificationService : public QObject
{
    Q_OBJECT
public:
    static inline const QString kCategoryIdentifier = QStringLiteral("OVRA_REMINDER");
    static inline const QString kSourceSignalIdKey = QStringLiteral("sourceSignalId");
    static inline const QString kSourceTypeKey = QStringLiteral("sourceType");

    /// Registers the category at once.
    ReminderNotificationService(UserNotificationCenter& center, ReminderStore& store,
                                const Clock& clock, QObject* parent = nullptr);

    /// Sets the application's categories to the reminder category alone.
    void registerCategories();
    QCoro::Task<bool> requestAuthorization();
    UserNotificationCenter::AuthorizationStatus checkAuthorizationStatus() const;

    /// The request for `reminder`: fires once, at its trigger time.
    UserNotificationRequest request(const Reminder& reminder) const;
    /// False when notifications are not authorised or the request was refused.
    bool scheduleNotification(const Reminder& reminder);
    /// Replaces a pending reminder by a pending copy with a new id firing at `to`; the old one
    /// is dismissed and its notes follow the copy. A reminder that is done or dismissed is never
    /// brought back, and one whose copy cannot be stored stays as it was: false, and nothing
    /// changes. True when the copy's notification was added.
    bool reschedule(const QString& reminderId, const QDateTime& to);
    /// Makes the notification an earlier run showed for the reminder under `desktopId` this
    /// run's, so that its buttons act now (the desktop may tell them only to the run whose
    /// Notify showed it); one of a reminder no longer pending is taken off the desktop instead,
    /// and false.
    bool takeOver(const QString& reminderId, const DesktopNotificationId& desktopId);
    /// Shows again, silently, the notification of the pending reminder that the desktop showed
    /// and no longer does because the app took it off (its user signed out) or its service
    /// stopped: it can be acted on only there. False, and nothing shown, for one no longer
    /// pending.
    bool showAgain(const QString& reminderId);
    void cancelNotification(const QString& reminderId);
    void handleAction(ReminderAction action, const QString& reminderId);
    /// A reminder notification's action as the notification router hands it on; identifiers
    /// that are not reminder actions are ignored.
    void handleActionIdentifier(const QString& actionIdentifier, const QString& reminderId);
    /// The pending requests whose fire time has come, which the centre delivers late.
    QSet<QString> dueRequestIdentifiers() const;
    /// The requests handed to the desktop in this run and not taken off it: shown, refused, or
    /// still waiting for the desktop's answer.
    QSet<QString> deliveredIdentifiers() const;

private:
    UserNotificationCenter& m_center;
    ReminderStore& m_store;
    const Clock& m_clock;
};

} // namespace ovra
