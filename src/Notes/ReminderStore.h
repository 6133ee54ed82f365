#pragma once

#include "Reminder.h"
#include "SignalNote.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <chrono>
#include <optional>

namespace ovra {

class Clock;
class UserDefaults;

/// Every reminder and note, in memory for the screens and in the settings store as JSON (one
/// key per collection, written whole at each change). Knows nothing of notifications or
/// decisions. GUI thread only.
class ReminderStore : public QObject
{
    Q_OBJECT
public:
    static inline const QString kRemindersKey = QStringLiteral("ovra_reminders");
    static inline const QString kNotesKey = QStringLiteral("ovra_signal_notes");
    /// The notes entry of notes without an item.
    static inline const QString kStandaloneKey = QStringLiteral("_standalone");
    /// Completed and dismissed reminders are dropped at load once their time is this far past.
    static constexpr std::chrono::hours kDoneRetention{24 * 30};

    /// Loads both collections at once.
    ReminderStore(UserDefaults& defaults, const Clock& clock, QObject* parent = nullptr);

    const QList<Reminder>& reminders() const { return m_reminders; }
    /// By item id (or kStandaloneKey), each list in the order the notes were added.
    const QHash<QString, QList<SignalNote>>& notes() const { return m_notes; }
    /// The notes filed under `signalId`, oldest first.
    QList<SignalNote> notes(const QString& signalId) const { return m_notes.value(signalId); }

    void addReminder(const Reminder& reminder);
    std::optional<Reminder> reminder(const QString& id) const;
    QList<Reminder> pendingReminders() const;
    void markCompleted(const QString& id);
    void markDismissed(const QString& id);

    void addNote(const SignalNote& note);
    /// Every note, newest createdAt first.
    QList<SignalNote> allNotes() const;
    std::optional<SignalNote> note(const QString& id) const;
    void deleteNote(const QString& id);
    /// Sets the text and updatedAt to now.
    void updateNote(const QString& id, const QString& text);
    void linkReminder(const QString& noteId, const QString& reminderId);
    /// Points every note linked to `from` at `to`, as when a reminder is replaced by its copy.
    void moveReminderLinks(const QString& from, const QString& to);

Q_SIGNALS:
    void remindersChanged();
    void notesChanged();

private:
    struct NotePosition
    {
        QString key;
        qsizetype index;
    };

    void load();
    void save();
    void setStatus(const QString& id, ReminderStatus status, const QString& logText);
    std::optional<NotePosition> findNote(const QString& id) const;
    /// Keeps the stored bytes of a collection that did not read whole under a key of its own.
    bool keepAside(const QString& key, const QByteArray& data);
    void pruneDoneReminders();

    UserDefaults& m_defaults;
    const Clock& m_clock;
    QList<Reminder> m_reminders;
    QHash<QString, QList<SignalNote>> m_notes;
};

} // namespace ovra
