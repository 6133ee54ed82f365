#pragma once

#include "SignalNote.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <chrono>
#include <optional>

namespace ovra {

class Clock;
class ReminderStore;
class UrlOpener;

/// The notes screen and its editor: every note as a card, narrowed by creation date and put in
/// order, new standalone notes, deleting, and the note open in the editor. Links in notes open
/// only through the URL opener.
class NotesViewModel : public QObject
{
    Q_OBJECT
    /// "Today", "This Week", "This Month" or "All".
    Q_PROPERTY(QString dateFilter READ dateFilter WRITE setDateFilter NOTIFY dateFilterChanged)
    /// "Newest" (by last change) or "Oldest" (by creation).
    Q_PROPERTY(QString sortOrder READ sortOrder WRITE setSortOrder NOTIFY sortOrderChanged)
    Q_PROPERTY(QStringList dateFilters READ dateFilters CONSTANT)
    Q_PROPERTY(QStringList sortOrders READ sortOrders CONSTANT)
    /// One card per listed note: id, richText, signalLabel, hasUrl, dateText.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
    Q_PROPERTY(QString emptySubtitle READ emptySubtitle NOTIFY dateFilterChanged)
    /// The note in the editor (empty when none): id, text, sourceTitle, sourceSymbol, hasLink,
    /// dateText.
    Q_PROPERTY(QVariantMap editor READ editor NOTIFY editorChanged)
    /// Why the text in the editor is not stored; empty while it is.
    Q_PROPERTY(QString editorError READ editorError NOTIFY editorErrorChanged)

public:
    /// How long typing must pause before the editor's text is stored.
    static constexpr std::chrono::milliseconds kAutosaveDelay{1000};
    /// A card shows four lines: its text is rendered from this many characters at most.
    static constexpr int kCardCharacters = 2000;
    static inline const QString kNoteNotSaved = QStringLiteral("The note was not saved.");

    NotesViewModel(ReminderStore& store, const Clock& clock, const UrlOpener& opener,
                   QObject* parent = nullptr);
    /// Stores the text still waiting for its pause.
    ~NotesViewModel() override;

    QString dateFilter() const { return m_dateFilter; }
    void setDateFilter(const QString& filter);
    QString sortOrder() const { return m_sortOrder; }
    void setSortOrder(const QString& order);
    QStringList dateFilters() const;
    QStringList sortOrders() const;
    QVariantList cards() const;
    QString emptySubtitle() const;
    QVariantMap editor() const;
    QString editorError() const { return m_editorError; }

    /// The listed notes in their order.
    QList<SignalNote> filteredNotes() const;

    /// Files an empty standalone note and opens it.
    Q_INVOKABLE void newNote();
    Q_INVOKABLE void openNote(const QString& id);
    /// Opens the note a reminder was made from, when there is one.
    Q_INVOKABLE void openNoteOfReminder(const QString& reminderId);
    Q_INVOKABLE void deleteNote(const QString& id);
    /// The editor's text as typed; stored once typing pauses for kAutosaveDelay, or at once when
    /// the store asks for pending edits.
    Q_INVOKABLE void editText(const QString& text);
    /// Back, Escape, Save: stores `text` when it differs from the stored one, then closes; a
    /// note opened empty and closed empty is dropped. False, and the editor stays open with
    /// its text, when the text could not be stored.
    Q_INVOKABLE bool closeEditor(const QString& text);
    Q_INVOKABLE QString richText(const QString& markdown) const;
    /// User-perceived characters.
    Q_INVOKABLE int characterCount(const QString& text) const;
    /// Web links only; false for anything else.
    Q_INVOKABLE bool openLink(const QUrl& url) const;
    /// The editor's source link.
    Q_INVOKABLE bool openSource() const;

    /// The card's item label: Markdown links shown as their label, cut to 50 characters.
    static QString signalLabel(const QString& title);

Q_SIGNALS:
    void dateFilterChanged();
    void sortOrderChanged();
    void cardsChanged();
    void editorChanged();
    void editorErrorChanged();

private:
    bool listed(const SignalNote& note, const QDateTime& now) const;
    /// Stores `text` as the open note's when it differs from what is stored.
    bool store(const QString& text);
    void saveEdits();
    void setEditorError(const QString& error);

    ReminderStore& m_store;
    const Clock& m_clock;
    const UrlOpener& m_opener;
    QString m_dateFilter = QStringLiteral("All");
    QString m_sortOrder = QStringLiteral("Newest");
    /// The note in the editor as it was when opened.
    std::optional<SignalNote> m_editing;
    std::optional<QString> m_unsaved;
    QTimer m_autosave;
    QString m_editorError;
};

} // namespace ovra
