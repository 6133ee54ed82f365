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

    /// Forgets what is in memory and loads both collections from the store as it is now (after
    /// the store was reopened on another user's file).
    void reload();
    /// Asks the note editors to store the text still waiting for its pause, now: the store is
    /// about to be closed under them (the user's session ends).
    void requestPendingEdits() { Q_EMIT pendingEditsRequested(); }

    const QList<Reminder>& reminders() const { return m_reminders; }
    /// By item id (or kStandaloneKey), each list in the order the notes were added.
    const QHash<QString, QList<SignalNote>>& notes() const { return m_notes; }
    /// The notes filed under `signalId`, oldest first.
    QList<SignalNote> notes(const QString& signalId) const { return m_notes.value(signalId); }

    // Each change is written before it shows: false when it could not be written (or found),
    // and then nothing changed.

    /// Appends `reminder` and, given `noteId`, links that note to it, in one write.
    bool addReminder(const Reminder& reminder, const std::optional<QString>& noteId = std::nullopt);
    std::optional<Reminder> reminder(const QString& id) const;
    QList<Reminder> pendingReminders() const;
    bool markCompleted(const QString& id);
    bool markDismissed(const QString& id);
    /// Notes that the desktop shows the notification of the pending reminder `id`.
    bool markShown(const QString& id);
    /// Dismisses `oldId`, appends `copy` and points the notes linked to the old one at the copy,
    /// in one write, so a snooze never loses the reminder nor leaves two pending.
    bool replaceReminder(const QString& oldId, const Reminder& copy);

    /// Files `note` and, given `reminder` (which the note links to), appends it, in one write.
    bool addNote(const SignalNote& note, const std::optional<Reminder>& reminder = std::nullopt);
    /// Every note, newest createdAt first.
    QList<SignalNote> allNotes() const;
    std::optional<SignalNote> note(const QString& id) const;
    bool deleteNote(const QString& id);
    /// Sets the text and updatedAt to now.
    bool updateNote(const QString& id, const QString& text);
    bool linkReminder(const QString& noteId, const QString& reminderId);

Q_SIGNALS:
    void remindersChanged();
    void notesChanged();
    void pendingEditsRequested();

private:
    struct NotePosition
    {
        QString key;
        qsizetype index;
    };

    using Notes = QHash<QString, QList<SignalNote>>;

    void load();
    bool write(const QList<Reminder>& reminders, const Notes& notes);
    /// Writes the changed collections and, once written, takes them in and tells observers.
    bool commit(std::optional<QList<Reminder>> reminders, std::optional<Notes> notes);
    bool setStatus(const QString& id, ReminderStatus status, const QString& logText);
    std::optional<NotePosition> findNote(const QString& id) const;
    /// Keeps the stored bytes of a collection that did not read whole under a key of its own.
    bool keepAside(const QString& key, const QByteArray& data);
    void pruneDoneReminders();

    UserDefaults& m_defaults;
    const Clock& m_clock;
    QList<Reminder> m_reminders;
    Notes m_notes;
};

} // namespace ovra
