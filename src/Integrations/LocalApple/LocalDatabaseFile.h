#pragma once

#include "LocalFeatureStatus.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace ovra {

class SqliteDatabase;
class SqliteError;

/// Read-only access to another application's SQLite file: opening, and the column names of a
/// table, which come from the foreign file and so always travel as bound values.
namespace localDatabase {

/// Why a file that could be read did not open or read.
enum class OpenFailure
{
    /// The owning application held a lock past the 5 s wait: try again later.
    busy,
    /// The file is damaged or not a database.
    damaged,
    noAccess,
};

/// The file exists and this process may read it.
bool isReadable(const QString& path);
/// Opens `path` read-only, waiting up to 5 s (from the first read) while the owning
/// application holds a lock. Throws SqliteError.
std::unique_ptr<SqliteDatabase> openReadOnly(const QString& path);
OpenFailure openFailure(const SqliteError& error);
/// A feature's state after `error`: an error with the feature's busy or damaged text, or no access.
LocalFeatureStatus failureStatus(const SqliteError& error, const QString& busyText,
                                 const QString& damagedText);
/// The columns of `table` in `schema` ("main" or an attached name); empty when the table or
/// schema is missing. Throws SqliteError when the file is locked past the wait or damaged.
QStringList columns(SqliteDatabase& db, const QString& table,
                    const QString& schema = QStringLiteral("main"));

} // namespace localDatabase
} // namespace ovra
