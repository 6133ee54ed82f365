#pragma once

#include "TableSchema.h"

#include <QDateTime>
#include <QJsonObject>
#include <variant>

namespace ovra {
class SqliteStatement;
}

namespace ovra::server {

/// A value as it is bound to SQLite: null, text or integer.
using SqlValue = std::variant<std::monostate, QString, qint64>;

/// Converts between JSON values of the REST interface and stored column values, the way the
/// hosted back end's column types would (UUIDs lower-case, timestamps in UTC).
namespace RowCodec {

/// Throws RestError (22P02 and friends) for a value the column's type refuses. `numberText` is
/// the number's literal as sent, when known: int8 columns read it exactly.
SqlValue toSql(const TableDef& table, const Column& column, const QJsonValue& value,
               const QByteArray& numberText = {});
/// A filter operand given as text ("eq.<text>").
SqlValue filterToSql(const Column& column, const QString& text);
QJsonValue fromStatement(const Column& column, const SqliteStatement& statement, int index);
/// The table's columns of the row `statement` stands on, the first at `first`.
QJsonObject row(const TableDef& table, const SqliteStatement& statement, int first);
void bind(SqliteStatement& statement, int index, const SqlValue& value);

/// The members of `row` that `select` names, in its order; all of them when it names none.
QJsonObject project(const QJsonObject& row, const QStringList& select);

/// Timestamps are stored and returned as "yyyy-MM-ddTHH:mm:ss.zzz+00:00".
QString timestampText(const QDateTime& t);

} // namespace RowCodec
} // namespace ovra::server
