#pragma once

#include "TableSchema.h"

#include <QByteArray>
#include <QUrlQuery>
#include <optional>

namespace ovra::server {

struct Filter
{
    enum class Op
    {
        Eq,
        Neq,
        Is
    };
    QString column;
    Op op = Op::Eq;
    QString operand;
};

struct OrderBy
{
    QString column;
    bool descending = false;
};

/// The "Prefer" header of a table request (return=..., resolution=...).
struct Prefer
{
    enum class Resolution
    {
        None,
        MergeDuplicates,
        IgnoreDuplicates
    };
    bool returnRepresentation = false;
    Resolution resolution = Resolution::None;

    static Prefer parse(const QByteArray& header);
};

/// The query string of a table request in the REST dialect: select=, <column>=<op>.<value>,
/// on_conflict=, order=, limit=. Every column name is checked against the table.
struct RestQuery
{
    /// Empty means every column.
    QStringList select;
    QList<Filter> filters;
    QStringList onConflict;
    QList<OrderBy> order;
    std::optional<qint64> limit;

    /// Throws RestError for an unknown column or a filter it cannot read.
    static RestQuery parse(const TableDef& table, const QUrlQuery& query);
};

} // namespace ovra::server
