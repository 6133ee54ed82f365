#include "FocusItemListModel.h"

#include "ItemSummarizer.h"

namespace ovra {

FocusItemListModel::FocusItemListModel(const ItemSummarizer& summarizer, SummaryLookup summaryOf,
                                       StatusLookup statusOf, QObject* parent)
    : QAbstractListModel(parent), m_summarizer(summarizer), m_summaryOf(std::move(summaryOf)),
      m_statusOf(std::move(statusOf))
{}

int FocusItemListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant FocusItemListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FocusItem& item = m_items.at(index.row());
    const Signal& signal = item.signal;
    switch (role) {
    case ItemIdRole:
        return item.id;
    case TitleRole:
        return signal.title;
    case ExplanationRole: {
        const auto ai = m_summaryOf(item);
        return ai ? ai->oneLiner : item.whyItMatters;
    }
    case SourceRole:
        return rawValue(signal.source);
    case IconNameRole:
        return iconName(signal.source);
    case UrlRole:
        return signal.url ? signal.url->toString() : QString();
    case SummaryTextRole:
        return m_summarizer.summarize(signal).text;
    case HasAISummaryRole:
        return m_summaryOf(item).has_value();
    case AISummaryTextRole: {
        const auto ai = m_summaryOf(item);
        return ai ? ai->summary : QString();
    }
    case ActionItemsRole: {
        const auto ai = m_summaryOf(item);
        return ai ? ai->actionItems : QStringList();
    }
    case AIStatusRole:
        return m_statusOf(item).name();
    case HiddenRole:
        return m_hidden.contains(item.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> FocusItemListModel::roleNames() const
{
    return {{ItemIdRole, "itemId"},
            {TitleRole, "title"},
            {ExplanationRole, "explanation"},
            {SourceRole, "source"},
            {IconNameRole, "iconName"},
            {UrlRole, "url"},
            {SummaryTextRole, "summaryText"},
            {HasAISummaryRole, "hasAISummary"},
            {AISummaryTextRole, "aiSummaryText"},
            {ActionItemsRole, "actionItems"},
            {AIStatusRole, "aiStatus"},
            {HiddenRole, "hidden"}};
}

std::optional<FocusItem> FocusItemListModel::item(const QString& id) const
{
    const int row = rowOf(id);
    if (row < 0)
        return std::nullopt;
    return m_items.at(row);
}

int FocusItemListModel::rowOf(const QString& id) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).id == id)
            return int(i);
    }
    return -1;
}

bool FocusItemListModel::keepsOrder(const QList<FocusItem>& items) const
{
    // The kept items must appear in the new list in the order they have now.
    qsizetype next = 0;
    for (const FocusItem& kept : m_items) {
        while (next < items.size() && items.at(next).id != kept.id)
            ++next;
        if (next == items.size())
            return false;
        ++next;
    }
    return true;
}

void FocusItemListModel::setItems(const QList<FocusItem>& items)
{
    QSet<QString> incoming;
    for (const FocusItem& item : items)
        incoming.insert(item.id);
    for (int row = int(m_items.size()) - 1; row >= 0; --row) {
        if (incoming.contains(m_items.at(row).id))
            continue;
        m_hidden.remove(m_items.at(row).id);
        beginRemoveRows({}, row, row);
        m_items.removeAt(row);
        endRemoveRows();
    }
    // Repeated ids or a reordering: too rare to diff row by row.
    if (incoming.size() != items.size() || !keepsOrder(items)) {
        beginResetModel();
        m_items = items;
        endResetModel();
        return;
    }
    for (int row = 0; row < items.size(); ++row) {
        if (row < m_items.size() && m_items.at(row).id == items.at(row).id) {
            m_items[row] = items.at(row);
            Q_EMIT dataChanged(index(row), index(row));
            continue;
        }
        beginInsertRows({}, row, row);
        m_items.insert(row, items.at(row));
        endInsertRows();
    }
}

void FocusItemListModel::removeItem(const QString& id)
{
    for (int row = int(m_items.size()) - 1; row >= 0; --row) {
        if (m_items.at(row).id != id)
            continue;
        beginRemoveRows({}, row, row);
        m_items.removeAt(row);
        endRemoveRows();
    }
    m_hidden.remove(id);
}

void FocusItemListModel::setHidden(const QString& id, bool hidden)
{
    if (hidden == m_hidden.contains(id))
        return;
    if (hidden)
        m_hidden.insert(id);
    else
        m_hidden.remove(id);
    const int row = rowOf(id);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row), {HiddenRole});
}

void FocusItemListModel::refreshAI(const QString& id)
{
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row).id == id)
            Q_EMIT dataChanged(index(row), index(row),
                               {ExplanationRole, HasAISummaryRole, AISummaryTextRole,
                                ActionItemsRole, AIStatusRole});
    }
}

} // namespace ovra
