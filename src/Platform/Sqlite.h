#pragma once

#include "Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace ovra {

/// A failed SQLite call; `code` is SQLite's primary result code (SQLITE_BUSY, SQLITE_CORRUPT...).
class SqliteError : public Error
{
public:
    SqliteError(int code, const QString& message);
    int code;
    /// True for SQLITE_BUSY and SQLITE_LOCKED: another connection holds the file.
    bool isBusy() const;
    /// True for SQLITE_CORRUPT and SQLITE_NOTADB: the file is damaged or not a database.
    bool isCorrupt() const;
};

class SqliteStatement;

/// One SQLite connection, used only by the thread that opened it. Values always travel as
/// bound parameters.
class SqliteDatabase
{
public:
    enum class Mode
    {
        ReadWrite,
        ReadOnly
    };

    /// Opens (and in ReadWrite mode creates) `path`; ":memory:" works too. Our own files use WAL.
    /// Throws SqliteError.
    explicit SqliteDatabase(const QString& path, Mode mode = Mode::ReadWrite);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    /// Runs one or more statements that take no parameters (schema changes).
    void exec(const QString& sql);
    SqliteStatement prepare(const QString& sql);
    qint64 lastInsertRowId() const;
    int changes() const;

    /// PRAGMA user_version, used as the schema version.
    int userVersion();
    void setUserVersion(int version);

    sqlite3* handle() const { return m_db; }
    QString path() const { return m_path; }

private:
    sqlite3* m_db = nullptr;
    QString m_path;
};

/// A prepared statement; bind with 1-based indexes or ":name", then step().
class SqliteStatement
{
public:
    SqliteStatement(SqliteDatabase& db, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    SqliteStatement(const SqliteStatement&) = delete;

    SqliteStatement& bind(int index, const QString& value);
    SqliteStatement& bind(int index, const QByteArray& blob);
    SqliteStatement& bind(int index, qint64 value);
    SqliteStatement& bind(int index, int value) { return bind(index, qint64(value)); }
    SqliteStatement& bind(int index, double value);
    SqliteStatement& bind(int index, bool value) { return bind(index, qint64(value ? 1 : 0)); }
    SqliteStatement& bindNull(int index);
    template <typename T> SqliteStatement& bind(int index, const std::optional<T>& value)
    {
        return value ? bind(index, *value) : bindNull(index);
    }
    SqliteStatement& bind(const char* name, const QString& value);
    int parameterIndex(const char* name) const;

    /// Advances; true while a row is available. Throws SqliteError.
    bool step();
    /// Runs a statement that returns no rows.
    void run();
    void reset();

    int columnCount() const;
    bool isNull(int column) const;
    QString text(int column) const;
    /// The UTF-8 bytes of a text column without a copy; valid until the next step() or reset().
    QByteArrayView utf8(int column) const;
    QByteArray blob(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    std::optional<QString> optionalText(int column) const;

private:
    SqliteDatabase* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

/// Moves the damaged database at `path` to "<path>.damaged-<stamp>", its -wal and -shm with it
/// so the copy stays consistent: either all of them move or none does. The new path, or
/// nullopt when nothing was moved.
std::optional<QString> moveDatabaseAside(const QString& path);

/// RAII transaction: rolls back unless commit() was called.
class SqliteTransaction
{
public:
    explicit SqliteTransaction(SqliteDatabase& db);
    ~SqliteTransaction();
    void commit();

private:
    SqliteDatabase& m_db;
    bool m_done = false;
};

} // namespace ovra
