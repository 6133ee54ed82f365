#pragma once

#include "Decision.h"
#include "Signal.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <vector>

namespace ovra {

/// What the app holds of the user's items, made searchable: the sources' cached signals and
/// the items the user decided about, each once under its decision key, newest first. Built
/// once and then only read, so searches may run on any thread.
class HeldItemIndex
{
public:
    /// One searchable item, with its texts case-folded once.
    struct Item
    {
        DecisionKey key;
        QString title;
        std::optional<QString> snippet;
        std::optional<QUrl> url;
        QDateTime timestamp;
        QString foldedTitle;
        QString foldedSnippet;
        QStringList foldedParticipants;
        /// Which characters and which pairs of neighbouring characters occur in the folded
        /// texts (each hashed to one of 64 bits): an item lacking a bit of the query cannot
        /// match it, so most items are passed over without reading their texts.
        quint64 characters = 0;
        quint64 pairs = 0;
    };

    /// `caches` are the sources' cached signal lists as stored (JSON arrays); one that does not
    /// decode is skipped. An item both cached and decided is taken from its cache, which has
    /// its link; a decided item no source holds any more comes from its decision.
    static HeldItemIndex build(const QList<QByteArray>& caches, const QList<Decision>& decisions);

    /// Positions of the first `limit` items, newest first, whose title, snippet or one
    /// participant contains `query` after case folding. An empty query matches nothing.
    std::vector<qsizetype> search(const QString& query, qsizetype limit) const;

    const std::vector<Item>& items() const { return m_items; }

private:
    std::vector<Item> m_items;
};

} // namespace ovra
