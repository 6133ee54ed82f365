#include "RestQuery.h"

#include "RestError.h"

namespace ovra::server {

namespace {
QString checkedColumn(const TableDef& table, const QString& name)
{
    if (!table.column(name))
        throw RestError(400, "42703",
                        QStringLiteral("column %1.%2 does not exist").arg(table.name, name));
    return name;
}

QStringList columnList(const TableDef& table, const QString& text)
{
    QStringList out;
    for (const QString& part : text.split(',')) {
        // Callers may format long select lists over several lines.
        const QString name = part.trimmed();
        if (name == "*" && text.trimmed() == "*")
            return {};
        out.append(checkedColumn(table, name));
    }
    return out;
}

Filter parseFilter(const TableDef& table, const QString& column, const QString& value)
{
    const qsizetype dot = value.indexOf('.');
    const QString op = value.left(dot);
    Filter f{checkedColumn(table, column), Filter::Op::Eq, value.mid(dot + 1)};
    if (dot < 0)
        throw RestError(400, "PGRST100",
                        QStringLiteral("\"failed to parse filter (%1)\"").arg(value.left(50)));
    if (op == "eq")
        return f;
    if (op == "neq") {
        f.op = Filter::Op::Neq;
        return f;
    }
    if (op == "is" && QStringList{"null", "true", "false"}.contains(f.operand)) {
        f.op = Filter::Op::Is;
        return f;
    }
    throw RestError(400, "PGRST100",
                    QStringLiteral("\"failed to parse filter (%1)\"").arg(value.left(50)));
}

QList<OrderBy> parseOrder(const TableDef& table, const QString& text)
{
    QList<OrderBy> out;
    for (const QString& term : text.split(',')) {
        const QStringList parts = term.trimmed().split('.');
        const QString direction = parts.value(1, "asc");
        if (parts.size() > 2 || (direction != "asc" && direction != "desc"))
            throw RestError(400, "PGRST100", "\"failed to parse order\"");
        out.append({checkedColumn(table, parts[0]), direction == "desc"});
    }
    return out;
}
} // namespace

Prefer Prefer::parse(const QByteArray& header)
{
    Prefer p;
    for (const QByteArray& raw : header.split(',')) {
        const QByteArray item = raw.trimmed();
        if (item == "return=representation")
            p.returnRepresentation = true;
        else if (item == "resolution=merge-duplicates")
            p.resolution = Resolution::MergeDuplicates;
        else if (item == "resolution=ignore-duplicates")
            p.resolution = Resolution::IgnoreDuplicates;
    }
    return p;
}

RestQuery RestQuery::parse(const TableDef& table, const QUrlQuery& query)
{
    RestQuery q;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == "select") {
            q.select = columnList(table, value);
        } else if (key == "on_conflict") {
            q.onConflict = columnList(table, value);
        } else if (key == "order") {
            q.order = parseOrder(table, value);
        } else if (key == "limit") {
            bool ok = false;
            q.limit = value.toLongLong(&ok);
            if (!ok || *q.limit < 0)
                throw RestError(400, "PGRST100", "\"failed to parse limit\"");
        } else if (key == "columns" || key == "apikey") {
            // "columns" only narrows an insert to keys the rows carry anyway.
        } else {
            q.filters.append(parseFilter(table, key, value));
        }
    }
    return q;
}

} // namespace ovra::server
