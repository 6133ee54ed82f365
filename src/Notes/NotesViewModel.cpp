#include "NotesViewModel.h"

#include "Clock.h"
#include "InlineMarkdown.h"
#include "NotesText.h"
#include "ReminderStore.h"
#include "Text.h"
#include "UrlOpener.h"

#include <QRegularExpression>
#include <algorithm>

namespace ovra {
namespace {

// A note changed within a minute of its creation counts as not updated.
constexpr qint64 kUpdatedAfterSeconds = 60;

bool wasUpdated(const SignalNote& note)
{
    return note.updatedAt > note.createdAt.addSecs(kUpdatedAfterSeconds);
}

} // namespace

NotesViewModel::NotesViewModel(ReminderStore& store, const Clock& clock, const UrlOpener& opener,
                               QObject* parent)
    : QObject(parent), m_store(store), m_clock(clock), m_opener(opener)
{
    connect(&m_store, &ReminderStore::notesChanged, this, &NotesViewModel::cardsChanged);
    m_autosave.setSingleShot(true);
    m_autosave.setInterval(kAutosaveDelay);
    connect(&m_autosave, &QTimer::timeout, this, &NotesViewModel::saveEdits);
    connect(&m_store, &ReminderStore::pendingEditsRequested, this, &NotesViewModel::saveEdits);
}

NotesViewModel::~NotesViewModel()
{
    if (m_autosave.isActive())
        saveEdits();
}

void NotesViewModel::setDateFilter(const QString& filter)
{
    if (filter == m_dateFilter || !dateFilters().contains(filter))
        return;
    m_dateFilter = filter;
    Q_EMIT dateFilterChanged();
    Q_EMIT cardsChanged();
}

void NotesViewModel::setSortOrder(const QString& order)
{
    if (order == m_sortOrder || !sortOrders().contains(order))
        return;
    m_sortOrder = order;
    Q_EMIT sortOrderChanged();
    Q_EMIT cardsChanged();
}

QStringList NotesViewModel::dateFilters() const
{
    return {QStringLiteral("Today"), QStringLiteral("This Week"), QStringLiteral("This Month"),
            QStringLiteral("All")};
}

QStringList NotesViewModel::sortOrders() const
{
    return {QStringLiteral("Newest"), QStringLiteral("Oldest")};
}

bool NotesViewModel::listed(const SignalNote& note, const QDateTime& now) const
{
    if (m_dateFilter == QLatin1String("Today"))
        return m_clock.local(note.createdAt).date() == m_clock.local(now).date();
    if (m_dateFilter == QLatin1String("This Week"))
        return note.createdAt >= m_clock.addDays(now, -7);
    if (m_dateFilter == QLatin1String("This Month"))
        return note.createdAt >= m_clock.local(now).addMonths(-1);
    return true;
}

QList<SignalNote> NotesViewModel::filteredNotes() const
{
    const QDateTime now = m_clock.now();
    QList<SignalNote> notes = m_store.allNotes();
    notes.removeIf([&](const SignalNote& n) { return !listed(n, now); });
    if (m_sortOrder == QLatin1String("Oldest"))
        std::stable_sort(notes.begin(), notes.end(), [](const SignalNote& a, const SignalNote& b) {
            return a.createdAt < b.createdAt;
        });
    else
        std::stable_sort(notes.begin(), notes.end(), [](const SignalNote& a, const SignalNote& b) {
            return a.updatedAt > b.updatedAt;
        });
    return notes;
}

QVariantList NotesViewModel::cards() const
{
    const QDateTime now = m_clock.now();
    QVariantList out;
    for (const SignalNote& note : filteredNotes()) {
        const QString dateText =
            wasUpdated(note)
                ? QStringLiteral("Updated ") + text::relativeTime(note.updatedAt, now, true)
                : text::relativeTime(note.createdAt, now, true);
        out.append(QVariantMap{
            {QStringLiteral("id"), note.id},
            {QStringLiteral("richText"),
             inlineMarkdown::toRichText(text::graphemePrefix(note.text, kCardCharacters))},
            {QStringLiteral("signalLabel"),
             note.signalTitle ? signalLabel(*note.signalTitle) : QString()},
            {QStringLiteral("hasUrl"), note.signalUrl.has_value()},
            {QStringLiteral("dateText"), dateText}});
    }
    return out;
}

QString NotesViewModel::emptySubtitle() const
{
    if (m_dateFilter == QLatin1String("All"))
        return QStringLiteral("Notes you add to items will appear here");
    return QStringLiteral("No notes from ") + m_dateFilter.toLower();
}

QVariantMap NotesViewModel::editor() const
{
    if (!m_editing)
        return {};
    const SignalNote& note = *m_editing;
    const QDateTime now = m_clock.now();
    QString dateText = QStringLiteral("Created ") + text::relativeTime(note.createdAt, now, false);
    if (wasUpdated(note))
        dateText +=
            QStringLiteral("  \u00b7  Updated ") + text::relativeTime(note.updatedAt, now, false);
    const bool hasTitle = note.signalTitle.has_value();
    const bool hasLink = hasTitle && note.signalUrl.has_value();
    return {{QStringLiteral("id"), note.id},
            {QStringLiteral("text"), note.text},
            {QStringLiteral("sourceTitle"),
             hasTitle ? *note.signalTitle : QStringLiteral("Personal Note")},
            {QStringLiteral("sourceSymbol"), hasLink    ? QStringLiteral("link")
                                             : hasTitle ? QStringLiteral("doc")
                                                        : QStringLiteral("note.text")},
            {QStringLiteral("hasLink"), hasLink},
            {QStringLiteral("dateText"), dateText}};
}

void NotesViewModel::newNote()
{
    saveEdits();
    const QDateTime now = m_clock.now();
    const SignalNote note{notes::newId(), std::nullopt, std::nullopt, std::nullopt,
                          QString(),      now,          now,          std::nullopt};
    if (!m_store.addNote(note))
        return;
    m_editing = note;
    m_unsaved.reset();
    setEditorError({});
    Q_EMIT editorChanged();
}

void NotesViewModel::openNote(const QString& id)
{
    saveEdits();
    m_editing = m_store.note(id);
    m_unsaved.reset();
    setEditorError({});
    Q_EMIT editorChanged();
}

void NotesViewModel::openNoteOfReminder(const QString& reminderId)
{
    for (const SignalNote& note : m_store.allNotes()) {
        if (note.reminderId == reminderId) {
            openNote(note.id);
            return;
        }
    }
}

void NotesViewModel::deleteNote(const QString& id)
{
    m_store.deleteNote(id);
}

void NotesViewModel::editText(const QString& text)
{
    if (!m_editing)
        return;
    m_unsaved = text;
    m_autosave.start();
}

void NotesViewModel::saveEdits()
{
    m_autosave.stop();
    if (m_editing && m_unsaved)
        store(*m_unsaved);
}

bool NotesViewModel::store(const QString& text)
{
    const std::optional<SignalNote> stored = m_store.note(m_editing->id);
    // Deleted meanwhile: there is nothing left to keep the text in.
    if (!stored || stored->text == text || m_store.updateNote(m_editing->id, text)) {
        m_unsaved.reset();
        setEditorError({});
        return true;
    }
    setEditorError(kNoteNotSaved);
    return false;
}

bool NotesViewModel::closeEditor(const QString& text)
{
    if (!m_editing)
        return true;
    m_autosave.stop();
    // A new note closed without a word would stay in the list as an empty card.
    if (text.isEmpty() && m_editing->text.isEmpty())
        m_store.deleteNote(m_editing->id);
    else if (!store(text))
        return false;
    m_editing.reset();
    m_unsaved.reset();
    Q_EMIT editorChanged();
    return true;
}

void NotesViewModel::setEditorError(const QString& error)
{
    if (error == m_editorError)
        return;
    m_editorError = error;
    Q_EMIT editorErrorChanged();
}

QString NotesViewModel::richText(const QString& markdown) const
{
    return inlineMarkdown::toRichText(markdown);
}

int NotesViewModel::characterCount(const QString& text) const
{
    return text::graphemeCount(text);
}

bool NotesViewModel::openLink(const QUrl& url) const
{
    return m_opener.openLink(url);
}

bool NotesViewModel::openSource() const
{
    if (!m_editing || !m_editing->signalTitle || !m_editing->signalUrl)
        return false;
    return m_opener.openLink(*m_editing->signalUrl);
}

QString NotesViewModel::signalLabel(const QString& title)
{
    static const QRegularExpression link(QStringLiteral(R"(\[([^\]]+)\]\([^)]+\))"));
    QString label = title;
    label.replace(link, QStringLiteral("\\1"));
    return text::shortened(label, 50);
}

} // namespace ovra
