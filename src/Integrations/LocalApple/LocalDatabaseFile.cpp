#include "LocalDatabaseFile.h"

#include "Sqlite.h"

#include <QFileInfo>

namespace ovra::localDatabase {

bool isReadable(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isReadable();
}

std::unique_ptr<SqliteDatabase> openReadOnly(const QString& path)
{
    return std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::ReadOnly);
}

OpenFailure openFailure(const SqliteError& error)
{
    if (error.isBusy())
        return OpenFailure::busy;
    if (error.isCorrupt())
        return OpenFailure::damaged;
    return OpenFailure::noAccess;
}

LocalFeatureStatus failureStatus(const SqliteError& error, const QString& busyText,
                                 const QString& damagedText)
{
    switch (openFailure(error)) {
    case OpenFailure::busy:
        return {LocalFeatureStatus::Kind::error, busyText};
    case OpenFailure::damaged:
        return {LocalFeatureStatus::Kind::error, damagedText};
    case OpenFailure::noAccess:
        break;
    }
    return {LocalFeatureStatus::Kind::noAccess};
}

QStringList columns(SqliteDatabase& db, const QString& table, const QString& schema)
{
    QStringList names;
    try {
        SqliteStatement statement =
            db.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?1, ?2)"));
        statement.bind(1, table).bind(2, schema);
        while (statement.step()) {
            if (!statement.isNull(0))
                names.append(statement.text(0));
        }
    } catch (const SqliteError& e) {
        // An unknown schema (nothing attached under that name) reads as no table; a lock or
        // damage says nothing about the tables.
        if (e.isBusy() || e.isCorrupt())
            throw;
        return {};
    }
    return names;
}

} // namespace ovra::localDatabase
