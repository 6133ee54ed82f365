#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace ovra {

class SqliteDatabase;

/// Read-only access to another application's SQLite file: opening, and the column names of a
/// table, which come from the foreign file and so always travel as bound values.
namespace localDatabase {

/// The file exists and this process may read it.
bool isReadable(const QString& path);
/// Opens `path` read-only, waiting up to 5 s while the owning application holds a lock.
/// Throws SqliteError.
std::unique_ptr<SqliteDatabase> openReadOnly(const QString& path);
/// The columns of `table` in `schema` ("main" or an attached name); empty when the table or
/// schema is missing.
QStringList columns(SqliteDatabase& db, const QString& table,
                    const QString& schema = QStringLiteral("main"));

} // namespace localDatabase
} // namespace ovra
