#pragma once

#include "ProcessNoteResult.h"

#include <QObject>
#include <QSet>
#include <QStringList>

namespace ovra {

class Clock;
class DecisionLedger;
class ReminderNotificationService;
class ReminderParser;
class ReminderStore;
struct Signal;

/// Files the notes written on items and turns those that ask for a reminder at a time into a
/// stored pending reminder, a `reminded` decision under the item's key and a notification; at
/// launch it puts the notifications of pending reminders back. GUI thread only.
class ReminderService : public QObject
{
    Q_OBJECT
public:
    /// Takes note of the requests the notification centre will deliver late at this start,
    /// so build it before the event loop runs; userRemindersOpened() takes note of those of a
    /// user's reminders brought back later.
    ReminderService(ReminderParser& parser, ReminderStore& store,
                    ReminderNotificationService& notifications, DecisionLedger& ledger,
                    const Clock& clock, QObject* parent = nullptr);

    ReminderNotificationService& notificationService() { return m_notifications; }

    /// Stores the note, with its reminder when the text asks for one at a time; a reminder is
    /// recorded as a decision once stored, before its notification is requested. Nothing is
    /// kept when the store cannot be written (`saved` false).
    ProcessNoteResult processNote(const QString& text, const Signal& item);
    /// A reminder at `time` for a stored note that asked for one without a time; `intent` is
    /// the parser's summary, taken as it is.
    ProcessNoteResult addReminder(const QString& noteId, const Signal& item, const QString& intent,
                                  const QDateTime& time);
    void recordRemindedDecision(const Signal& item, const QString& reminderId,
                                const QDateTime& triggerTime);
    /// Schedules every pending reminder again; one whose time has passed and that was never
    /// shown comes back a minute from now, unless the centre still holds its request and
    /// delivers it late by itself.
    void rescheduleAllPending();

    // The launch pass (rescheduleAllPending) over a signed-in user's reminders: it runs once for
    // each opening of their reminders, when the notification permission has been asked too;
    // whichever of the two comes last runs it.

    /// The permission request has been answered (granted or not).
    void permissionAnswered();
    /// The store holds the reminders of the user whose session began, and the centre their
    /// requests, just brought back: those due now are delivered late by the centre itself. Call
    /// it before the event loop turns again.
    void userRemindersOpened();
    /// The user's reminders are closed: a pass still waiting for the permission is dropped.
    void userRemindersClosed();
    /// A generic summary ("review this.") becomes a label and the item's title.
    static QString makeIntentSummary(const QString& summary, const QString& itemTitle);

private:
    Reminder newReminder(const Signal& item, const QString& noteText, const QString& summary,
                         const QDateTime& time) const;
    /// Records the decision for a stored reminder and schedules it.
    bool recordAndSchedule(const Reminder& reminder, const Signal& item);

    ReminderParser& m_parser;
    ReminderStore& m_store;
    ReminderNotificationService& m_notifications;
    DecisionLedger& m_ledger;
    const Clock& m_clock;
    QSet<QString> m_deliveredLate;
    bool m_permissionAnswered = false;
    /// A user's reminders were opened and have not had their pass yet.
    bool m_passDue = false;
};

} // namespace ovra
