#include "NoteInputViewModel.h"

#include "Clock.h"
#include "ReminderParser.h"
#include "ReminderService.h"
#include "ReminderStore.h"
#include "Text.h"

#include <QLocale>
#include <QVariantMap>

namespace ovra {

NoteInputViewModel::NoteInputViewModel(ReminderService& service, const ReminderParser& parser,
                                       ReminderStore& store, const Clock& clock, QObject* parent)
    : QObject(parent), m_service(service), m_parser(parser), m_store(store), m_clock(clock)
{
    m_toastTimer.setSingleShot(true);
    m_toastTimer.setInterval(kToastDuration);
    connect(&m_toastTimer, &QTimer::timeout, this, &NoteInputViewModel::dismissToast);
    connect(&m_store, &ReminderStore::notesChanged, this, &NoteInputViewModel::notesChanged);
}

void NoteInputViewModel::setItem(const std::optional<Signal>& item)
{
    if ((item ? item->id() : QString()) == (m_item ? m_item->id() : QString()))
        return;
    m_item = item;
    setQuestion(std::nullopt, {}, std::nullopt);
    setSaveError({});
    Q_EMIT itemChanged();
    Q_EMIT notesChanged();
}

QVariantList NoteInputViewModel::notes() const
{
    QVariantList rows;
    if (!m_item)
        return rows;
    const QDateTime now = m_clock.now();
    for (const SignalNote& note : m_store.notes(m_item->id())) {
        rows.append(QVariantMap{
            {QStringLiteral("text"), note.text.section(QLatin1Char('\n'), 0, 0)},
            {QStringLiteral("hasReminder"), note.reminderId.has_value()},
            {QStringLiteral("timeText"), text::relativeTime(note.createdAt, now, true)}});
    }
    return rows;
}

QStringList NoteInputViewModel::quickOptions() const
{
    return {QStringLiteral("1 hour"), QStringLiteral("3 hours"), QStringLiteral("Tomorrow"),
            QStringLiteral("Next week")};
}

QList<QDateTime> NoteInputViewModel::quickOptionTimes(const QDateTime& now) const
{
    return {now.addSecs(3600), now.addSecs(3 * 3600),
            m_clock.at(m_clock.local(now).date().addDays(1), QTime(9, 0)), m_clock.addDays(now, 7)};
}

QString NoteInputViewModel::toastTitle() const
{
    if (!m_toast)
        return {};
    return m_toast->notificationScheduled ? kReminderSet : kCannotFire;
}

QString NoteInputViewModel::toastDetail() const
{
    if (!m_toast || !m_toast->reminder)
        return {};
    if (!m_toast->notificationScheduled)
        return kNotificationsOff;
    return formattedTime(m_toast->reminder->triggerTime, m_clock.now(), m_clock);
}

bool NoteInputViewModel::hasReminderIntent(const QString& text) const
{
    return m_parser.hasReminderIntent(text);
}

bool NoteInputViewModel::submit(const QString& text)
{
    const QString blanks = QStringLiteral(" \t");
    if (!m_item ||
        std::all_of(text.begin(), text.end(), [&](QChar c) { return blanks.contains(c); }))
        return false;
    const ProcessNoteResult result = m_service.processNote(text, *m_item);
    if (!result.saved) {
        setSaveError(kNoteNotSaved);
        return false;
    }
    setSaveError({});
    if (!result.needsClarification) {
        finish(result);
        return true;
    }
    setQuestion(result.note.id, result.clarificationPrompt.value_or(ReminderParser::kWhenPrompt),
                m_parser.parse(text).intentSummary);
    return true;
}

void NoteInputViewModel::selectQuickOption(int index)
{
    const QList<QDateTime> times = quickOptionTimes(m_clock.now());
    if (!m_pendingNoteId || !m_item || index < 0 || index >= times.size())
        return;
    const QString noteId = *m_pendingNoteId;
    const QString intent = m_pendingIntent.value_or(ReminderParser::kFallbackSummary);
    const ProcessNoteResult result =
        m_service.addReminder(noteId, *m_item, intent, times.at(index));
    // Unsaved, the question stays open so another answer can be tried.
    if (!result.saved) {
        setSaveError(kReminderNotSaved);
        return;
    }
    setSaveError({});
    setQuestion(std::nullopt, {}, std::nullopt);
    finish(result);
}

void NoteInputViewModel::skipClarification()
{
    setQuestion(std::nullopt, {}, std::nullopt);
}

void NoteInputViewModel::dismissToast()
{
    m_toastTimer.stop();
    if (!m_toast)
        return;
    m_toast.reset();
    Q_EMIT toastChanged();
}

void NoteInputViewModel::finish(const ProcessNoteResult& result)
{
    if (!result.reminder)
        return;
    m_toast = result;
    m_toastTimer.start();
    Q_EMIT toastChanged();
}

void NoteInputViewModel::setQuestion(std::optional<QString> noteId, const QString& prompt,
                                     std::optional<QString> intent)
{
    if (noteId == m_pendingNoteId && prompt == m_prompt && intent == m_pendingIntent)
        return;
    m_pendingNoteId = std::move(noteId);
    m_pendingIntent = std::move(intent);
    m_prompt = prompt;
    Q_EMIT clarificationChanged();
}

void NoteInputViewModel::setSaveError(const QString& error)
{
    if (error == m_saveError)
        return;
    m_saveError = error;
    Q_EMIT saveErrorChanged();
}

QString NoteInputViewModel::formattedTime(const QDateTime& t, const QDateTime& now,
                                          const Clock& clock)
{
    const QDate day = clock.local(t).date();
    const QDate today = clock.local(now).date();
    const QLocale locale;
    const QString time = text::shortTime(clock.local(t).time(), locale);
    if (day == today)
        return QStringLiteral("Today at ") + time;
    if (day == today.addDays(1))
        return QStringLiteral("Tomorrow at ") + time;
    return locale.dayName(day.dayOfWeek()) + QStringLiteral(" at ") + time;
}

} // namespace ovra
