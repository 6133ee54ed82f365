#pragma once

#include "ProcessNoteResult.h"
#include "Signal.h"

#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <chrono>
#include <optional>

namespace ovra {

class Clock;
class ReminderParser;
class ReminderService;
class ReminderStore;

/// The note input under the expanded Today item: submitting notes, the question for a time with
/// its quick answers, the item's notes, and the confirmation of a new reminder (or the word that
/// it cannot fire), which the host shows for three seconds.
class NoteInputViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasItem READ hasItem NOTIFY itemChanged)
    /// The item's notes, oldest first: text, hasReminder, timeText.
    Q_PROPERTY(QVariantList notes READ notes NOTIFY notesChanged)
    Q_PROPERTY(bool showClarification READ showClarification NOTIFY clarificationChanged)
    Q_PROPERTY(QString clarificationPrompt READ clarificationPrompt NOTIFY clarificationChanged)
    Q_PROPERTY(QStringList quickOptions READ quickOptions CONSTANT)
    Q_PROPERTY(bool toastVisible READ toastVisible NOTIFY toastChanged)
    /// "Reminder set", or the word that the reminder cannot fire.
    Q_PROPERTY(QString toastTitle READ toastTitle NOTIFY toastChanged)
    Q_PROPERTY(QString toastDetail READ toastDetail NOTIFY toastChanged)
    Q_PROPERTY(bool toastCanFire READ toastCanFire NOTIFY toastChanged)
    /// Why the last note or reminder was not kept; empty when it was.
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)

public:
    static constexpr std::chrono::milliseconds kToastDuration{3000};
    static inline const QString kReminderSet = QStringLiteral("Reminder set");
    static inline const QString kCannotFire = QStringLiteral("Reminder saved, but it cannot fire");
    static inline const QString kNotificationsOff =
        QStringLiteral("Notifications are unavailable on this desktop");
    static inline const QString kNoteNotSaved = QStringLiteral("The note was not saved.");
    static inline const QString kReminderNotSaved = QStringLiteral("The reminder was not saved.");

    NoteInputViewModel(ReminderService& service, const ReminderParser& parser, ReminderStore& store,
                       const Clock& clock, QObject* parent = nullptr);

    /// The item notes are written on; none hides the input. A new item starts afresh.
    void setItem(const std::optional<Signal>& item);
    bool hasItem() const { return m_item.has_value(); }
    QVariantList notes() const;
    bool showClarification() const { return m_pendingNoteId.has_value(); }
    QString clarificationPrompt() const { return m_prompt; }
    QStringList quickOptions() const;
    bool toastVisible() const { return m_toast.has_value(); }
    QString toastTitle() const;
    QString toastDetail() const;
    bool toastCanFire() const { return m_toast && m_toast->notificationScheduled; }
    QString saveError() const { return m_saveError; }

    /// The live hint under the field.
    Q_INVOKABLE bool hasReminderIntent(const QString& text) const;
    /// Files `text` as typed; false for a text of blanks and tabs only, which changes nothing,
    /// and when it could not be stored (the field keeps it).
    Q_INVOKABLE bool submit(const QString& text);
    /// Answers the open question with the quick time at `index` of quickOptions.
    Q_INVOKABLE void selectQuickOption(int index);
    Q_INVOKABLE void skipClarification();
    Q_INVOKABLE void dismissToast();

    /// The quick answers' times from `now`: one hour, three hours, tomorrow 09:00, next week.
    QList<QDateTime> quickOptionTimes(const QDateTime& now) const;
    /// "Today at 3:30 PM", "Tomorrow at 9:00 AM" or "Friday at 9:00 AM", the time and the
    /// weekday in the user's locale.
    static QString formattedTime(const QDateTime& t, const QDateTime& now, const Clock& clock);

Q_SIGNALS:
    void itemChanged();
    void notesChanged();
    void clarificationChanged();
    void toastChanged();
    void saveErrorChanged();

private:
    /// Confirms a new reminder.
    void finish(const ProcessNoteResult& result);
    void setQuestion(std::optional<QString> noteId, const QString& prompt,
                     std::optional<QString> intent);
    void setSaveError(const QString& error);

    ReminderService& m_service;
    const ReminderParser& m_parser;
    ReminderStore& m_store;
    const Clock& m_clock;
    std::optional<Signal> m_item;
    std::optional<QString> m_pendingNoteId;
    std::optional<QString> m_pendingIntent;
    QString m_prompt;
    std::optional<ProcessNoteResult> m_toast;
    QString m_saveError;
    QTimer m_toastTimer;
};

} // namespace ovra
