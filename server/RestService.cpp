#include "RestService.h"

#include "Clock.h"
#include "JsonNumberText.h"
#include "RestError.h"
#include "RowFootprint.h"
#include "RowPieces.h"
#include "Sqlite.h"

#include <QJsonDocument>
#include <QUuid>

namespace ovra::server {

namespace {
constexpr int kSqliteConstraint = 19;

QString quoted(const QString& name)
{
    return '"' + name + '"';
}

QString columnsSql(const TableDef& table)
{
    QStringList names{"rowid"};
    for (const Column& c : table.columns)
        names.append(quoted(c.name));
    return names.join(", ");
}

[[noreturn]] void refuseRow(const TableDef& table, const Caller& caller)
{
    throw RestError(caller.isUser() ? 403 : 401, "42501",
                    QStringLiteral("new row violates row-level security policy for table \"%1\"")
                        .arg(table.name));
}

[[noreturn]] void duplicate(const TableDef& table, const QStringList& key)
{
    // PostgreSQL's default names: "<table>_pkey" for the primary key, "<table>_<columns>_key".
    const QString constraint = key == table.uniqueKeys.first()
                                   ? table.name + QStringLiteral("_pkey")
                                   : QStringLiteral("%1_%2_key").arg(table.name, key.join('_'));
    throw RestError(
        409, "23505",
        QStringLiteral("duplicate key value violates unique constraint \"%1\"").arg(constraint),
        QStringLiteral("Key (%1) already exists.").arg(key.join(", ")));
}

// A write that breaks a constraint answers as the hosted back end does, naming the constraint
// from SQLite's message ("UNIQUE constraint failed: t.a, t.b", "FOREIGN KEY constraint failed").
void runWrite(SqliteStatement& statement, const TableDef& table)
{
    try {
        statement.run();
    } catch (const SqliteError& e) {
        if (e.code != kSqliteConstraint)
            throw;
        const QString message = QString::fromUtf8(e.what());
        if (message.contains("FOREIGN KEY") && !table.references.isEmpty()) {
            const Reference& ref = table.references.first();
            throw RestError(409, "23503",
                            QStringLiteral("insert or update on table \"%1\" violates foreign key "
                                           "constraint \"%1_%2_fkey\"")
                                .arg(table.name, ref.column),
                            QStringLiteral("Key (%1) is not present in table \"%2\".")
                                .arg(ref.column, ref.table));
        }
        const qsizetype colon = message.indexOf("constraint failed:");
        if (colon < 0)
            throw;
        QStringList columns;
        for (const QString& qualified : message.mid(colon + 18).split(','))
            columns.append(qualified.trimmed().section('.', 1));
        for (const QStringList& key : table.uniqueKeys)
            if (QSet(key.begin(), key.end()) == QSet(columns.begin(), columns.end()))
                duplicate(table, key);
        throw;
    }
}

// The answer to a request for one object: `row`, the object's text, or 406 when `count`, the
// rows matched, is not one.
ApiResponse singleObject(int status, qsizetype count, const QByteArray& row)
{
    if (count != 1)
        throw RestError(406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
                        QStringLiteral("The result contains %1 rows").arg(count));
    ApiResponse r;
    r.status = status;
    r.body = row;
    r.contentType = "application/vnd.pgrst.object+json; charset=utf-8";
    return r;
}

ApiResponse rowsAnswer(int status, QByteArray rows)
{
    ApiResponse r;
    r.status = status;
    r.body = std::move(rows);
    return r;
}

const SqlValue* valueOf(const QList<QPair<const Column*, SqlValue>>& values, const QString& name)
{
    for (const auto& [column, value] : values)
        if (column->name == name)
            return &value;
    return nullptr;
}
} // namespace

RestService::RestService(SqliteDatabase& db, Clock& clock, qint64 maxWriteBytes, QObject* parent)
    : QObject(parent), m_db(db), m_clock(clock), m_maxWriteBytes(maxWriteBytes)
{}

ApiResponse RestService::handle(const QByteArray& method, const QString& tableName,
                                const QUrlQuery& urlQuery, const QByteArray& preferHeader,
                                const QByteArray& body, const Caller& caller, bool single)
{
    const TableDef* table = TableSchema::find(tableName);
    if (!table)
        return ApiResponse::restError(
            404, "42P01",
            QStringLiteral("relation \"public.%1\" does not exist").arg(tableName.left(64)));
    try {
        const RestQuery query = RestQuery::parse(*table, urlQuery);
        const Prefer prefer = Prefer::parse(preferHeader);
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        if ((method == "POST" && !doc.isObject() && !doc.isArray()) ||
            (method == "PATCH" && !doc.isObject()))
            throw RestError(400, "PGRST102", "Empty or invalid json");
        // Numbers' text is read from a body the JSON parser accepted, and from no other.
        const QList<NumberTexts> numbers =
            doc.isNull() ? QList<NumberTexts>() : JsonNumberText::ofRows(body);

        if (method == "GET" || method == "HEAD")
            return read(*table, query, caller, single);
        if (method != "POST" && method != "PATCH" && method != "DELETE")
            return ApiResponse::restError(405, "PGRST117", "Unsupported HTTP method");
        QList<Change> changes;
        WriteBound bound(m_maxWriteBytes, prefer.returnRepresentation, query.select);
        const int status = method == "POST" ? 201 : 200;
        SqliteTransaction transaction(m_db);
        if (method == "POST")
            insert(*table, query, prefer, doc.isArray() ? doc.array() : QJsonArray{doc.object()},
                   numbers, caller, bound, changes);
        else if (method == "PATCH")
            update(*table, query, doc.object(), numbers.value(0), caller, bound, changes);
        else
            remove(*table, query, caller, bound, changes);
        ApiResponse answer = ApiResponse::empty(status == 201 ? 201 : 204);
        // A write asked for as one object that touches another number of rows is undone.
        if (prefer.returnRepresentation)
            answer = single ? singleObject(status, bound.answered(), bound.onlyRow())
                            : rowsAnswer(status, bound.takeRows());
        transaction.commit();
        for (const Change& c : changes)
            Q_EMIT rowChanged(table->name, c.type, c.record, c.oldRecord);
        return answer;
    } catch (const RestError& e) {
        return e.response();
    }
}

RestService::Selection RestService::selection(const TableDef& table, const QList<Filter>& filters,
                                              const Caller& caller)
{
    Selection out{" WHERE " + quoted(table.ownerColumn) + " = ?", {caller.userId}};
    for (const Filter& f : filters) {
        const Column& column = *table.column(f.column);
        if (f.op == Filter::Op::Is) {
            out.sql += " AND " + quoted(f.column) +
                       (f.operand == "null"   ? " IS NULL"
                        : f.operand == "true" ? " IS 1"
                                              : " IS 0");
            continue;
        }
        out.sql += " AND " + quoted(f.column) + (f.op == Filter::Op::Eq ? " = ?" : " <> ?");
        out.values.append(RowCodec::filterToSql(column, f.operand));
    }
    return out;
}

QList<qint64> RestService::matchingRowIds(const TableDef& table, const RestQuery& query,
                                          const Selection& where)
{
    QString sql = "SELECT rowid FROM " + quoted(table.name) + where.sql;
    QStringList order;
    for (const OrderBy& o : query.order)
        order.append(quoted(o.column) + (o.descending ? " DESC" : " ASC"));
    order.append("rowid");
    sql += " ORDER BY " + order.join(", ");
    QList<SqlValue> values = where.values;
    if (query.limit) {
        sql += " LIMIT ?";
        values.append(*query.limit);
    }
    SqliteStatement statement = m_db.prepare(sql);
    for (qsizetype i = 0; i < values.size(); ++i)
        RowCodec::bind(statement, int(i + 1), values[i]);
    QList<qint64> ids;
    while (statement.step())
        ids.append(statement.integer(0));
    return ids;
}

ApiResponse RestService::read(const TableDef& table, const RestQuery& query, const Caller& caller,
                              bool single)
{
    // Without a signed-in user no row is visible, as under row-level security.
    const Selection where = selection(table, query.filters, caller);
    const QList<qint64> ids =
        caller.isUser() ? matchingRowIds(table, query, where) : QList<qint64>();
    if (single) {
        const QJsonObject row = ids.size() == 1 ? reload(table, ids.first()).values : QJsonObject();
        return singleObject(
            200, ids.size(),
            QJsonDocument(RowCodec::project(row, query.select)).toJson(QJsonDocument::Compact));
    }
    // The rows are read as the client takes them: however many a user stores, one answer
    // makes the server hold a piece of them at a time.
    auto rows = std::make_shared<RowPieces>(m_db, table,
                                            "SELECT " + columnsSql(table) + " FROM " +
                                                quoted(table.name) + where.sql + " AND rowid = ?",
                                            where.values, query.select, ids);
    ApiResponse answer = ApiResponse::json(200, QJsonArray());
    answer.body = rows->next();
    if (!rows->finished())
        answer.rest = rows;
    return answer;
}

QList<RestService::StoredRow> RestService::fetch(const TableDef& table,
                                                 const QList<Filter>& filters, const Caller& caller,
                                                 WriteBound& bound)
{
    if (!caller.isUser())
        return {};
    // The rowids first: rows read by a statement in rowid order may be sorted, each whole,
    // before the first is counted.
    QList<StoredRow> out;
    for (const qint64 rowId : matchingRowIds(table, RestQuery(), selection(table, filters, caller)))
        out.append(reload(table, rowId, bound));
    return out;
}

SqliteStatement RestService::rowStatement(const TableDef& table, qint64 rowId)
{
    SqliteStatement statement = m_db.prepare("SELECT " + columnsSql(table) + " FROM " +
                                             quoted(table.name) + " WHERE rowid = ?");
    statement.bind(1, rowId);
    return statement;
}

RestService::StoredRow RestService::reload(const TableDef& table, qint64 rowId)
{
    SqliteStatement statement = rowStatement(table, rowId);
    return {rowId, statement.step() ? RowCodec::row(table, statement, 1) : QJsonObject()};
}

RestService::StoredRow RestService::reload(const TableDef& table, qint64 rowId, WriteBound& bound)
{
    SqliteStatement statement = rowStatement(table, rowId);
    if (!statement.step())
        return {rowId, {}};
    // Counted from the stored text, before it is parsed into what the write holds.
    bound.read(RowFootprint::of(table, statement, 1));
    return {rowId, RowCodec::row(table, statement, 1)};
}

bool RestService::isOwn(const TableDef& table, qint64 rowId, const Caller& caller)
{
    SqliteStatement statement =
        m_db.prepare("SELECT 1 FROM " + quoted(table.name) + " WHERE rowid = ? AND " +
                     quoted(table.ownerColumn) + " = ?");
    statement.bind(1, rowId);
    statement.bind(2, caller.userId);
    return statement.step();
}

RestService::Values RestService::convertPatch(const TableDef& table, const QJsonObject& patch,
                                              const NumberTexts& numbers, const Caller& caller)
{
    if (!caller.isUser())
        refuseRow(table, caller);
    Values out;
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        const Column* column = table.column(it.key());
        if (!column)
            throw RestError(
                400, "PGRST204",
                QStringLiteral("Could not find the '%1' column of '%2' in the schema cache")
                    .arg(it.key().left(64), table.name));
        SqlValue value = RowCodec::toSql(table, *column, it.value(), numbers.value(it.key()));
        // A row can only ever name its caller as owner.
        if (column->name == table.ownerColumn && value != SqlValue(caller.userId))
            refuseRow(table, caller);
        out.append({column, value});
    }
    return out;
}

void RestService::checkReferences(const TableDef& table, const Values& values, const Caller& caller)
{
    for (const Reference& ref : table.references) {
        const SqlValue* value = valueOf(values, ref.column);
        if (!value || std::holds_alternative<std::monostate>(*value))
            continue;
        const TableDef& target = *TableSchema::find(ref.table);
        SqliteStatement statement =
            m_db.prepare("SELECT 1 FROM " + quoted(target.name) + " WHERE \"id\" = ? AND " +
                         quoted(target.ownerColumn) + " = ?");
        RowCodec::bind(statement, 1, *value);
        statement.bind(2, caller.userId);
        if (!statement.step())
            throw RestError(409, "23503",
                            QStringLiteral("insert or update on table \"%1\" violates foreign key "
                                           "constraint \"%1_%2_fkey\"")
                                .arg(table.name, ref.column),
                            QStringLiteral("Key (%1) is not present in table \"%2\".")
                                .arg(ref.column, target.name));
    }
}

std::optional<qint64> RestService::findByKey(const TableDef& table, const QStringList& key,
                                             const Values& values)
{
    QStringList terms;
    QList<SqlValue> bound;
    for (const QString& name : key) {
        const SqlValue* value = valueOf(values, name);
        if (!value || std::holds_alternative<std::monostate>(*value))
            return std::nullopt;
        terms.append(quoted(name) + " = ?");
        bound.append(*value);
    }
    SqliteStatement statement =
        m_db.prepare("SELECT rowid FROM " + quoted(table.name) + " WHERE " + terms.join(" AND "));
    for (qsizetype i = 0; i < bound.size(); ++i)
        RowCodec::bind(statement, int(i + 1), bound[i]);
    if (!statement.step())
        return std::nullopt;
    return statement.integer(0);
}

void RestService::writeInsert(const TableDef& table, const Values& values)
{
    QStringList names, marks;
    for (const auto& [column, value] : values) {
        names.append(quoted(column->name));
        marks.append("?");
    }
    SqliteStatement statement =
        m_db.prepare("INSERT INTO " + quoted(table.name) + " (" + names.join(", ") + ") VALUES (" +
                     marks.join(", ") + ")");
    for (qsizetype i = 0; i < values.size(); ++i)
        RowCodec::bind(statement, int(i + 1), values[i].second);
    runWrite(statement, table);
}

void RestService::writeUpdate(const TableDef& table, qint64 rowId, Values values)
{
    for (const Column& c : table.columns)
        if (c.touchOnUpdate && !valueOf(values, c.name))
            values.append({&c, RowCodec::timestampText(m_clock.now())});
    if (values.isEmpty())
        return;
    QStringList sets;
    for (const auto& [column, value] : values)
        sets.append(quoted(column->name) + " = ?");
    SqliteStatement statement = m_db.prepare("UPDATE " + quoted(table.name) + " SET " +
                                             sets.join(", ") + " WHERE rowid = ?");
    for (qsizetype i = 0; i < values.size(); ++i)
        RowCodec::bind(statement, int(i + 1), values[i].second);
    statement.bind(int(values.size() + 1), rowId);
    runWrite(statement, table);
}

void RestService::insert(const TableDef& table, const RestQuery& query, const Prefer& prefer,
                         const QJsonArray& rows, const QList<NumberTexts>& numbers,
                         const Caller& caller, WriteBound& bound, QList<Change>& changes)
{
    const bool upsert = prefer.resolution != Prefer::Resolution::None;
    const QStringList target =
        query.onConflict.isEmpty() ? table.uniqueKeys.first() : query.onConflict;
    if (upsert && !table.isUniqueKey(target))
        throw RestError(400, "42P10",
                        "there is no unique or exclusion constraint matching the ON CONFLICT "
                        "columns");
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonValue item = rows[i];
        if (!item.isObject())
            throw RestError(400, "PGRST102", "Empty or invalid json");
        Values given = convertPatch(table, item.toObject(), numbers.value(i), caller);
        if (!valueOf(given, table.ownerColumn))
            given.append({table.column(table.ownerColumn), caller.userId});
        checkReferences(table, given, caller);

        if (const auto found = upsert ? findByKey(table, target, given) : std::nullopt) {
            // Another user's row is refused before it is counted: a refusal for its size would
            // tell that size.
            if (!isOwn(table, *found, caller))
                refuseRow(table, caller);
            const StoredRow existing = reload(table, *found, bound);
            if (prefer.resolution == Prefer::Resolution::IgnoreDuplicates)
                continue;
            // Merging writes only the keys the caller sent; other columns keep their values.
            writeUpdate(table, existing.rowId, given);
            const StoredRow after = reload(table, existing.rowId, bound);
            changes.append({"UPDATE", after.values, existing.values});
            bound.answer(after.values);
            continue;
        }

        Values full;
        for (const Column& c : table.columns) {
            if (const SqlValue* v = valueOf(given, c.name))
                full.append({&c, *v});
            else if (c.fill == Column::Fill::NewUuid)
                full.append({&c, QUuid::createUuid().toString(QUuid::WithoutBraces)});
            else if (c.fill == Column::Fill::Now)
                full.append({&c, RowCodec::timestampText(m_clock.now())});
            else
                full.append({&c, RowCodec::toSql(table, c, c.fillValue)});
        }
        for (const QStringList& key : table.uniqueKeys)
            if (findByKey(table, key, full))
                duplicate(table, key);
        writeInsert(table, full);
        const StoredRow after = reload(table, m_db.lastInsertRowId(), bound);
        changes.append({"INSERT", after.values, {}});
        bound.answer(after.values);
    }
}

void RestService::update(const TableDef& table, const RestQuery& query, const QJsonObject& patch,
                         const NumberTexts& numbers, const Caller& caller, WriteBound& bound,
                         QList<Change>& changes)
{
    if (!caller.isUser())
        return;
    const Values values = convertPatch(table, patch, numbers, caller);
    checkReferences(table, values, caller);
    for (const StoredRow& before : fetch(table, query.filters, caller, bound)) {
        writeUpdate(table, before.rowId, values);
        const StoredRow after = reload(table, before.rowId, bound);
        changes.append({"UPDATE", after.values, before.values});
        bound.answer(after.values);
    }
}

void RestService::remove(const TableDef& table, const RestQuery& query, const Caller& caller,
                         WriteBound& bound, QList<Change>& changes)
{
    for (const StoredRow& before : fetch(table, query.filters, caller, bound)) {
        SqliteStatement statement =
            m_db.prepare("DELETE FROM " + quoted(table.name) + " WHERE rowid = ?");
        statement.bind(1, before.rowId);
        statement.run();
        changes.append({"DELETE", {}, before.values});
        bound.answer(before.values);
    }
}

} // namespace ovra::server
