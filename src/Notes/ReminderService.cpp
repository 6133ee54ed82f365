#include "ReminderService.h"

#include "Clock.h"
#include "DecisionLedger.h"
#include "Log.h"
#include "NotesText.h"
#include "ReminderNotificationService.h"
#include "ReminderParser.h"
#include "ReminderStore.h"
#include "Signal.h"
#include "Text.h"

#include <QUuid>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("ReminderService");

const QStringList kGenericSummaries = {
    "check this",     "this",         "follow up",     "cancel this",    "cancel",
    "review",         "review this",  "look at this",  "respond",        "reply",
    "to cancel this", "to follow up", "to check this", "to review this", ""};

struct VerbLabel
{
    const char* verb;
    const char* label;
};

constexpr VerbLabel kVerbLabels[] = {
    {"cancel", "Cancel"},   {"follow up", "Follow up on"},
    {"review", "Review"},   {"check", "Check"},
    {"respond", "Respond"}, {"reply", "Reply"},
    {"call", "Call"},       {"email", "Email"},
};

} // namespace

ReminderService::ReminderService(ReminderParser& parser, ReminderStore& store,
                                 ReminderNotificationService& notifications, DecisionLedger& ledger,
                                 const Clock& clock, QObject* parent)
    : QObject(parent), m_parser(parser), m_store(store), m_notifications(notifications),
      m_ledger(ledger), m_clock(clock), m_deliveredLate(notifications.dueRequestIdentifiers())
{}

ProcessNoteResult ReminderService::processNote(const QString& text, const Signal& item)
{
    const QDateTime now = m_clock.now();
    SignalNote note{notes::newId(), item.id(), item.title, item.url, text, now, now, std::nullopt};
    const ReminderParseResult parsed = m_parser.parse(text);
    if (!parsed.hasReminderIntent)
        return {note, std::nullopt, false, std::nullopt, false, m_store.addNote(note)};
    if (parsed.needsClarification || !parsed.triggerTime || !parsed.intentSummary)
        return {note,  std::nullopt,
                true,  parsed.clarificationPrompt.value_or(ReminderParser::kWhenPrompt),
                false, m_store.addNote(note)};

    const Reminder reminder = newReminder(
        item, text, makeIntentSummary(*parsed.intentSummary, item.title), *parsed.triggerTime);
    note.reminderId = reminder.id;
    // The note and its reminder are written together: either both are kept or neither.
    if (!m_store.addNote(note, reminder))
        return {note, std::nullopt, false, std::nullopt, false, false};
    return {note, reminder, false, std::nullopt, recordAndSchedule(reminder, item), true};
}

ProcessNoteResult ReminderService::addReminder(const QString& noteId, const Signal& item,
                                               const QString& intent, const QDateTime& time)
{
    const Reminder reminder = newReminder(item, intent, intent, time);
    std::optional<SignalNote> note = m_store.note(noteId);
    if (!m_store.addReminder(reminder, noteId))
        return {note.value_or(SignalNote{}), std::nullopt, false, std::nullopt, false, false};
    const bool scheduled = recordAndSchedule(reminder, item);
    note = m_store.note(noteId);
    if (!note) {
        const QDateTime now = m_clock.now();
        note = SignalNote{notes::newId(), item.id(), item.title, item.url,
                          QString(),      now,       now,        reminder.id};
    }
    return {*note, reminder, false, std::nullopt, scheduled, true};
}

Reminder ReminderService::newReminder(const Signal& item, const QString& noteText,
                                      const QString& summary, const QDateTime& time) const
{
    return {notes::newId(),          item.id(),    item.title, item.source, noteText, summary, time,
            ReminderStatus::pending, m_clock.now()};
}

bool ReminderService::recordAndSchedule(const Reminder& reminder, const Signal& item)
{
    recordRemindedDecision(item, reminder.id, reminder.triggerTime);
    const bool scheduled = m_notifications.scheduleNotification(reminder);
    if (!scheduled)
        log::warning(kComponent,
                     QStringLiteral("Warning: Reminder created but notification not scheduled"));
    return scheduled;
}

void ReminderService::recordRemindedDecision(const Signal& item, const QString& reminderId,
                                             const QDateTime& triggerTime)
{
    Decision decision;
    decision.id = QUuid::createUuid();
    decision.key = item.key;
    decision.type = DecisionType::reminded;
    decision.timestamp = m_clock.now();
    decision.reminderId = reminderId;
    decision.signalTitle = item.title;
    decision.signalSnippet = item.snippet;
    decision.participants = item.participants;
    m_ledger.apply(decision);
    log::info(kComponent, QStringLiteral("Wrote .reminded decision for ") + item.id() +
                              QStringLiteral(", fires at ") + notes::logDate(triggerTime));
}

void ReminderService::rescheduleAllPending()
{
    const QList<Reminder> pending = m_store.pendingReminders();
    const QDateTime now = m_clock.now();
    // Counted as shown only once the desktop answers: one handed to it in this run may still be
    // on its way, and one it refused waits for the next start.
    const QSet<QString> delivered = m_notifications.deliveredIdentifiers();
    for (const Reminder& reminder : pending) {
        if (reminder.triggerTime > now)
            m_notifications.scheduleNotification(reminder);
        // One already shown waits for the user's Done, Snooze or Dismiss; clicked, closed or
        // left alone, it is not shown again at every launch.
        else if (!reminder.shown && !m_deliveredLate.contains(reminder.id) &&
                 !delivered.contains(reminder.id))
            m_notifications.reschedule(reminder.id, now.addSecs(60));
    }
    // Only the first pass after an opening meets requests that were held over from a closed
    // app or from the user's last session.
    m_deliveredLate.clear();
}

void ReminderService::permissionAnswered()
{
    m_permissionAnswered = true;
    if (m_passDue) {
        m_passDue = false;
        rescheduleAllPending();
    }
}

void ReminderService::userRemindersOpened()
{
    // Taken now: by the time the permission is answered the centre may have delivered them,
    // and the pass would find them overdue without a request and bring them back a second time.
    m_deliveredLate.unite(m_notifications.dueRequestIdentifiers());
    m_passDue = true;
    if (m_permissionAnswered)
        permissionAnswered();
}

void ReminderService::userRemindersClosed()
{
    m_passDue = false;
    m_deliveredLate.clear();
}

QString ReminderService::makeIntentSummary(const QString& summary, const QString& itemTitle)
{
    static const QString kDots = QStringLiteral(".");
    QString normalised = summary.trimmed();
    while (normalised.startsWith(kDots))
        normalised.remove(0, 1);
    while (normalised.endsWith(kDots))
        normalised.chop(1);
    normalised = normalised.trimmed().toLower();
    if (!kGenericSummaries.contains(normalised) && text::graphemeCount(normalised) > 3)
        return summary;
    QString label = QStringLiteral("Check");
    for (const VerbLabel& v : kVerbLabels) {
        if (normalised.contains(QLatin1String(v.verb))) {
            label = QString::fromLatin1(v.label);
            break;
        }
    }
    return label + QStringLiteral(": ") + text::shortened(itemTitle, 50);
}

} // namespace ovra
