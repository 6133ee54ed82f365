#include "LocalDatabaseFile.h"

#include "Sqlite.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace ovra::localDatabase {
namespace {

constexpr int kBusyTimeoutMs = 5000;

} // namespace

bool isReadable(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isReadable();
}

std::unique_ptr<SqliteDatabase> openReadOnly(const QString& path)
{
    auto db = std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::ReadOnly);
    sqlite3_busy_timeout(db->handle(), kBusyTimeoutMs);
    return db;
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
    } catch (const SqliteError&) {
        // An unknown schema (nothing attached under that name) reads as no table.
        return {};
    }
    return names;
}

} // namespace ovra::localDatabase
