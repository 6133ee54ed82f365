#pragma once

#include <QAbstractListModel>
#include <QList>

namespace ovra {

/// A list model whose rows have a key: a new list is applied as removals, moves, inserts and
/// changes of single rows, so views keep their delegates (and their state) across rebuilds.
class KeyedListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    /// Turns `rows` into `next`, telling views about every step. Keys must be unique.
    template <typename T, typename KeyFn> void replaceRows(QList<T>& rows, QList<T> next, KeyFn key)
    {
        const auto position = [&](const QList<T>& list, const auto& k, qsizetype from) {
            for (qsizetype i = from; i < list.size(); ++i) {
                if (key(list[i]) == k)
                    return i;
            }
            return qsizetype(-1);
        };
        for (qsizetype i = rows.size() - 1; i >= 0; --i) {
            if (position(next, key(rows[i]), 0) < 0) {
                beginRemoveRows({}, int(i), int(i));
                rows.removeAt(i);
                endRemoveRows();
            }
        }
        for (qsizetype i = 0; i < next.size(); ++i) {
            const qsizetype at = position(rows, key(next[i]), i);
            if (at < 0) {
                beginInsertRows({}, int(i), int(i));
                rows.insert(i, next[i]);
                endInsertRows();
                continue;
            }
            if (at != i) {
                beginMoveRows({}, int(at), int(at), {}, int(i));
                rows.move(at, i);
                endMoveRows();
            }
            if (!(rows[i] == next[i])) {
                rows[i] = next[i];
                Q_EMIT dataChanged(index(int(i)), index(int(i)));
            }
        }
    }
};

} // namespace ovra
