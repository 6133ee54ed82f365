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
    /// so build it before the event loop runs.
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
    /// Schedules every pending reminder again; one whose time has passed comes back a minute
    /// from now, unless the centre still holds its request and delivers it late by itself.
    void rescheduleAllPending();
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
};

} // namespace ovra
