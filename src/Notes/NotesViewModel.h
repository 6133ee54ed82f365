#pragma once

#include "SignalNote.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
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

public:
    NotesViewModel(ReminderStore& store, const Clock& clock, const UrlOpener& opener,
                   QObject* parent = nullptr);

    QString dateFilter() const { return m_dateFilter; }
    void setDateFilter(const QString& filter);
    QString sortOrder() const { return m_sortOrder; }
    void setSortOrder(const QString& order);
    QStringList dateFilters() const;
    QStringList sortOrders() const;
    QVariantList cards() const;
    QString emptySubtitle() const;
    QVariantMap editor() const;

    /// The listed notes in their order.
    QList<SignalNote> filteredNotes() const;

    /// Files an empty standalone note and opens it.
    Q_INVOKABLE void newNote();
    Q_INVOKABLE void openNote(const QString& id);
    /// Opens the note a reminder was made from, when there is one.
    Q_INVOKABLE void openNoteOfReminder(const QString& reminderId);
    Q_INVOKABLE void deleteNote(const QString& id);
    /// Back, Escape, Save: stores `text` when it differs from the note's, then closes.
    Q_INVOKABLE void closeEditor(const QString& text);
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

private:
    bool listed(const SignalNote& note, const QDateTime& now) const;

    ReminderStore& m_store;
    const Clock& m_clock;
    const UrlOpener& m_opener;
    QString m_dateFilter = QStringLiteral("All");
    QString m_sortOrder = QStringLiteral("Newest");
    std::optional<SignalNote> m_editing;
};

} // namespace ovra
