#include "ReminderStore.h"

#include "Clock.h"
#include "DamagedValue.h"
#include "Json.h"
#include "Log.h"
#include "NotesText.h"
#include "UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("ReminderStore");

} // namespace

ReminderStore::ReminderStore(UserDefaults& defaults, const Clock& clock, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_clock(clock)
{
    load();
}

// Records are read one by one, so one that cannot be read costs itself only; the stored bytes
// are kept aside and the readable ones written back at once, so that the next launch does not
// keep another copy.
void ReminderStore::load()
{
    bool rewrite = false;
    if (const auto data = m_defaults.data(kRemindersKey)) {
        const QJsonDocument doc = QJsonDocument::fromJson(*data);
        bool damaged = !doc.isArray();
        for (const QJsonValue v : doc.array()) {
            try {
                m_reminders.append(Reminder::fromJson(v.toObject()));
            } catch (const DecodeError&) {
                damaged = true;
            }
        }
        if (damaged)
            rewrite = keepAside(kRemindersKey, *data);
        const qsizetype before = m_reminders.size();
        pruneDoneReminders();
        rewrite = rewrite || m_reminders.size() != before;
    }
    if (const auto data = m_defaults.data(kNotesKey)) {
        const QJsonDocument doc = QJsonDocument::fromJson(*data);
        bool damaged = !doc.isObject();
        const QJsonObject entries = doc.object();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            QList<SignalNote> list;
            damaged = damaged || !it.value().isArray();
            for (const QJsonValue v : it.value().toArray()) {
                try {
                    list.append(SignalNote::fromJson(v.toObject()));
                } catch (const DecodeError&) {
                    damaged = true;
                }
            }
            if (!list.isEmpty())
                m_notes.insert(it.key(), list);
        }
        if (damaged && keepAside(kNotesKey, *data))
            rewrite = true;
    }
    if (rewrite)
        save();
    log::info(kComponent, QStringLiteral("Loaded %1 reminders, %2 signal notes")
                              .arg(m_reminders.size())
                              .arg(m_notes.size()));
}

bool ReminderStore::keepAside(const QString& key, const QByteArray& data)
{
    return keepDamagedValueAside(m_defaults, key, data, m_clock.now(), kComponent);
}

void ReminderStore::pruneDoneReminders()
{
    const QDateTime cutoff = m_clock.now().addSecs(-std::chrono::seconds(kDoneRetention).count());
    m_reminders.removeIf([&](const Reminder& r) {
        return r.status != ReminderStatus::pending && r.triggerTime < cutoff &&
               r.createdAt < cutoff;
    });
}

void ReminderStore::save()
{
    QJsonArray reminders;
    for (const Reminder& r : std::as_const(m_reminders))
        reminders.append(r.toJson());
    QJsonObject notes;
    for (auto it = m_notes.cbegin(); it != m_notes.cend(); ++it) {
        QJsonArray list;
        for (const SignalNote& n : it.value())
            list.append(n.toJson());
        notes.insert(it.key(), list);
    }
    m_defaults.tryTransaction(kComponent, [&] {
        m_defaults.setData(kRemindersKey, QJsonDocument(reminders).toJson(QJsonDocument::Compact));
        m_defaults.setData(kNotesKey, QJsonDocument(notes).toJson(QJsonDocument::Compact));
    });
}

void ReminderStore::addReminder(const Reminder& reminder)
{
    m_reminders.append(reminder);
    save();
    Q_EMIT remindersChanged();
    log::info(kComponent, QStringLiteral("Added reminder: ") +
                              redact::text(reminder.intentSummary) + QStringLiteral(" at ") +
                              notes::logDate(reminder.triggerTime));
}

std::optional<Reminder> ReminderStore::reminder(const QString& id) const
{
    for (const Reminder& r : m_reminders) {
        if (r.id == id)
            return r;
    }
    return std::nullopt;
}

QList<Reminder> ReminderStore::pendingReminders() const
{
    QList<Reminder> out;
    std::copy_if(m_reminders.begin(), m_reminders.end(), std::back_inserter(out),
                 [](const Reminder& r) { return r.status == ReminderStatus::pending; });
    return out;
}

void ReminderStore::markCompleted(const QString& id)
{
    setStatus(id, ReminderStatus::completed, QStringLiteral("Marked completed: "));
}

void ReminderStore::markDismissed(const QString& id)
{
    setStatus(id, ReminderStatus::dismissed, QStringLiteral("Marked dismissed: "));
}

void ReminderStore::setStatus(const QString& id, ReminderStatus status, const QString& logText)
{
    const auto it = std::find_if(m_reminders.begin(), m_reminders.end(),
                                 [&](const Reminder& r) { return r.id == id; });
    if (it == m_reminders.end())
        return;
    it->status = status;
    save();
    Q_EMIT remindersChanged();
    log::info(kComponent, logText + id);
}

void ReminderStore::addNote(const SignalNote& note)
{
    m_notes[note.signalId.value_or(kStandaloneKey)].append(note);
    save();
    Q_EMIT notesChanged();
    log::info(kComponent, QStringLiteral("Added note for: ") +
                              note.signalId.value_or(QStringLiteral("standalone")));
}

QList<SignalNote> ReminderStore::allNotes() const
{
    QList<SignalNote> out;
    for (const QList<SignalNote>& list : m_notes)
        out.append(list);
    std::stable_sort(out.begin(), out.end(), [](const SignalNote& a, const SignalNote& b) {
        return a.createdAt > b.createdAt;
    });
    return out;
}

std::optional<ReminderStore::NotePosition> ReminderStore::findNote(const QString& id) const
{
    for (auto it = m_notes.cbegin(); it != m_notes.cend(); ++it) {
        for (qsizetype i = 0; i < it.value().size(); ++i) {
            if (it.value().at(i).id == id)
                return NotePosition{it.key(), i};
        }
    }
    return std::nullopt;
}

std::optional<SignalNote> ReminderStore::note(const QString& id) const
{
    const auto at = findNote(id);
    if (!at)
        return std::nullopt;
    return m_notes.value(at->key).at(at->index);
}

void ReminderStore::deleteNote(const QString& id)
{
    const auto at = findNote(id);
    if (!at)
        return;
    QList<SignalNote>& list = m_notes[at->key];
    list.removeAt(at->index);
    if (list.isEmpty())
        m_notes.remove(at->key);
    save();
    Q_EMIT notesChanged();
}

void ReminderStore::updateNote(const QString& id, const QString& text)
{
    const auto at = findNote(id);
    if (!at)
        return;
    SignalNote& note = m_notes[at->key][at->index];
    note.text = text;
    note.updatedAt = m_clock.now();
    save();
    Q_EMIT notesChanged();
}

void ReminderStore::linkReminder(const QString& noteId, const QString& reminderId)
{
    const auto at = findNote(noteId);
    if (!at)
        return;
    m_notes[at->key][at->index].reminderId = reminderId;
    save();
    Q_EMIT notesChanged();
}

void ReminderStore::moveReminderLinks(const QString& from, const QString& to)
{
    bool changed = false;
    for (QList<SignalNote>& list : m_notes) {
        for (SignalNote& note : list) {
            if (note.reminderId == from) {
                note.reminderId = to;
                changed = true;
            }
        }
    }
    if (!changed)
        return;
    save();
    Q_EMIT notesChanged();
}

} // namespace ovra
