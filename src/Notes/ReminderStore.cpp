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
        write(m_reminders, m_notes);
    log::info(kComponent, QStringLiteral("Loaded %1 reminders, %2 signal notes")
                              .arg(m_reminders.size())
                              .arg(m_notes.size()));
}

void ReminderStore::reload()
{
    m_reminders.clear();
    m_notes.clear();
    load();
    Q_EMIT remindersChanged();
    Q_EMIT notesChanged();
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

bool ReminderStore::write(const QList<Reminder>& reminders, const Notes& entries)
{
    QJsonArray reminderArray;
    for (const Reminder& r : reminders)
        reminderArray.append(r.toJson());
    QJsonObject noteObject;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        QJsonArray list;
        for (const SignalNote& n : it.value())
            list.append(n.toJson());
        noteObject.insert(it.key(), list);
    }
    return m_defaults.tryTransaction(kComponent, [&] {
        m_defaults.setData(kRemindersKey,
                           QJsonDocument(reminderArray).toJson(QJsonDocument::Compact));
        m_defaults.setData(kNotesKey, QJsonDocument(noteObject).toJson(QJsonDocument::Compact));
    });
}

bool ReminderStore::commit(std::optional<QList<Reminder>> reminders, std::optional<Notes> entries)
{
    if (!write(reminders ? *reminders : m_reminders, entries ? *entries : m_notes))
        return false;
    if (reminders) {
        m_reminders = std::move(*reminders);
        Q_EMIT remindersChanged();
    }
    if (entries) {
        m_notes = std::move(*entries);
        Q_EMIT notesChanged();
    }
    return true;
}

bool ReminderStore::addReminder(const Reminder& reminder, const std::optional<QString>& noteId)
{
    QList<Reminder> reminders = m_reminders;
    reminders.append(reminder);
    std::optional<Notes> entries;
    if (noteId) {
        if (const auto at = findNote(*noteId)) {
            entries = m_notes;
            (*entries)[at->key][at->index].reminderId = reminder.id;
        }
    }
    if (!commit(std::move(reminders), std::move(entries)))
        return false;
    log::info(kComponent, QStringLiteral("Added reminder: ") +
                              redact::text(reminder.intentSummary) + QStringLiteral(" at ") +
                              notes::logDate(reminder.triggerTime));
    return true;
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

bool ReminderStore::markCompleted(const QString& id)
{
    return setStatus(id, ReminderStatus::completed, QStringLiteral("Marked completed: "));
}

bool ReminderStore::markDismissed(const QString& id)
{
    return setStatus(id, ReminderStatus::dismissed, QStringLiteral("Marked dismissed: "));
}

bool ReminderStore::markShown(const QString& id)
{
    QList<Reminder> reminders = m_reminders;
    const auto it = std::find_if(reminders.begin(), reminders.end(), [&](const Reminder& r) {
        return r.id == id && r.status == ReminderStatus::pending;
    });
    if (it == reminders.end() || it->shown)
        return false;
    it->shown = true;
    return commit(std::move(reminders), std::nullopt);
}

bool ReminderStore::setStatus(const QString& id, ReminderStatus status, const QString& logText)
{
    QList<Reminder> reminders = m_reminders;
    const auto it = std::find_if(reminders.begin(), reminders.end(),
                                 [&](const Reminder& r) { return r.id == id; });
    if (it == reminders.end())
        return false;
    it->status = status;
    if (!commit(std::move(reminders), std::nullopt))
        return false;
    log::info(kComponent, logText + id);
    return true;
}

bool ReminderStore::replaceReminder(const QString& oldId, const Reminder& copy)
{
    QList<Reminder> reminders = m_reminders;
    const auto it = std::find_if(reminders.begin(), reminders.end(),
                                 [&](const Reminder& r) { return r.id == oldId; });
    if (it == reminders.end())
        return false;
    it->status = ReminderStatus::dismissed;
    reminders.append(copy);
    std::optional<Notes> entries;
    for (auto entry = m_notes.cbegin(); entry != m_notes.cend(); ++entry) {
        for (qsizetype i = 0; i < entry.value().size(); ++i) {
            if (entry.value().at(i).reminderId != oldId)
                continue;
            if (!entries)
                entries = m_notes;
            (*entries)[entry.key()][i].reminderId = copy.id;
        }
    }
    if (!commit(std::move(reminders), std::move(entries)))
        return false;
    log::info(kComponent, QStringLiteral("Marked dismissed: ") + oldId);
    log::info(kComponent, QStringLiteral("Added reminder: ") + redact::text(copy.intentSummary) +
                              QStringLiteral(" at ") + notes::logDate(copy.triggerTime));
    return true;
}

bool ReminderStore::addNote(const SignalNote& note, const std::optional<Reminder>& reminder)
{
    Notes entries = m_notes;
    entries[note.signalId.value_or(kStandaloneKey)].append(note);
    std::optional<QList<Reminder>> reminders;
    if (reminder)
        reminders = m_reminders + QList<Reminder>{*reminder};
    if (!commit(std::move(reminders), std::move(entries)))
        return false;
    log::info(kComponent, QStringLiteral("Added note for: ") +
                              note.signalId.value_or(QStringLiteral("standalone")));
    if (reminder)
        log::info(kComponent, QStringLiteral("Added reminder: ") +
                                  redact::text(reminder->intentSummary) + QStringLiteral(" at ") +
                                  notes::logDate(reminder->triggerTime));
    return true;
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

bool ReminderStore::deleteNote(const QString& id)
{
    const auto at = findNote(id);
    if (!at)
        return false;
    Notes entries = m_notes;
    QList<SignalNote>& list = entries[at->key];
    list.removeAt(at->index);
    if (list.isEmpty())
        entries.remove(at->key);
    return commit(std::nullopt, std::move(entries));
}

bool ReminderStore::updateNote(const QString& id, const QString& text)
{
    const auto at = findNote(id);
    if (!at)
        return false;
    Notes entries = m_notes;
    SignalNote& note = entries[at->key][at->index];
    note.text = text;
    note.updatedAt = m_clock.now();
    return commit(std::nullopt, std::move(entries));
}

bool ReminderStore::linkReminder(const QString& noteId, const QString& reminderId)
{
    const auto at = findNote(noteId);
    if (!at)
        return false;
    Notes entries = m_notes;
    entries[at->key][at->index].reminderId = reminderId;
    return commit(std::nullopt, std::move(entries));
}

} // namespace ovra
