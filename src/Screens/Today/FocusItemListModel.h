#pragma once

#include "AISummaryResult.h"
#include "AISummaryStatus.h"
#include "FocusItem.h"

#include <QAbstractListModel>
#include <QSet>
#include <functional>
#include <optional>

namespace ovra {

class ItemSummarizer;

/// The Today list: one row per focus item, in rank order, with its AI summary state and
/// whether the row is hidden while its done or ignore action is under way.
class FocusItemListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        ItemIdRole = Qt::UserRole + 1,
        TitleRole,
        /// The AI one-liner when there is one, else the engine's reason.
        ExplanationRole,
        SourceRole,
        IconNameRole,
        /// Empty when the item has no link.
        UrlRole,
        /// The template summary; worked out only when asked for.
        SummaryTextRole,
        HasAISummaryRole,
        AISummaryTextRole,
        ActionItemsRole,
        AIStatusRole,
        HiddenRole,
    };

    using SummaryLookup = std::function<std::optional<AISummaryResult>(const FocusItem&)>;
    using StatusLookup = std::function<AISummaryStatus(const FocusItem&)>;

    FocusItemListModel(const ItemSummarizer& summarizer, SummaryLookup summaryOf,
                       StatusLookup statusOf, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<FocusItem>& items() const { return m_items; }
    std::optional<FocusItem> item(const QString& id) const;
    /// Rows of items that left are removed, new ones inserted, kept ones updated in place;
    /// a new order of kept items resets the model.
    void setItems(const QList<FocusItem>& items);
    /// Removes every row with this id.
    void removeItem(const QString& id);

    bool isHidden(const QString& id) const { return m_hidden.contains(id); }
    void setHidden(const QString& id, bool hidden);
    /// The item's AI summary or status changed.
    void refreshAI(const QString& id);

private:
    int rowOf(const QString& id) const;
    bool keepsOrder(const QList<FocusItem>& items) const;

    const ItemSummarizer& m_summarizer;
    SummaryLookup m_summaryOf;
    StatusLookup m_statusOf;
    QList<FocusItem> m_items;
    QSet<QString> m_hidden;
};

} // namespace ovra
