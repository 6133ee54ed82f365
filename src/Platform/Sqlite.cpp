#include "Sqlite.h"

#include "DamagedFile.h"

#include <QFile>
#include <sqlite3.h>

namespace ovra {
namespace {

constexpr int kBusyTimeoutMs = 2000;
// Read-only connections are to other applications' files, whose owners may hold a lock for a
// while; the wait holds from the first read, which opening makes.
constexpr int kReadOnlyBusyTimeoutMs = 5000;

bool isMemory(const QString& path)
{
    return path.isEmpty() || path == QStringLiteral(":memory:");
}

const QStringList kJournalSuffixes = {QStringLiteral("-wal"), QStringLiteral("-shm")};

[[noreturn]] void fail(sqlite3* db, int rc)
{
    throw SqliteError(rc, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

} // namespace

SqliteError::SqliteError(int code, const QString& message)
    : Error(ErrorKind::Storage, message), code(code & 0xff)
{}

bool SqliteError::isBusy() const
{
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

bool SqliteError::isCorrupt() const
{
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

SqliteDatabase::SqliteDatabase(const QString& path, Mode mode) : m_path(path)
{
    // Without SQLITE_OPEN_URI a path is always a file name, never a URI with options. A
    // connection is only ever used by the thread that opened it, so SQLite need not lock it on
    // every call (a lock per column read otherwise).
    const int flags =
        SQLITE_OPEN_NOMUTEX | (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY
                                                      : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    try {
        if (rc != SQLITE_OK)
            fail(m_db, rc);
        sqlite3_busy_timeout(m_db,
                             mode == Mode::ReadOnly ? kReadOnlyBusyTimeoutMs : kBusyTimeoutMs);
        // SQLite opens lazily; reading the schema now reports a damaged file here rather than
        // at some later query.
        exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        if (mode == Mode::ReadWrite && !isMemory(path))
            exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    } catch (...) {
        sqlite3_close_v2(m_db);
        throw;
    }
}

SqliteDatabase::~SqliteDatabase()
{
    sqlite3_close_v2(m_db);
}

void SqliteDatabase::exec(const QString& sql)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
        throw SqliteError(rc, text);
    }
}

SqliteStatement SqliteDatabase::prepare(const QString& sql)
{
    return SqliteStatement(*this, sql);
}

qint64 SqliteDatabase::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int SqliteDatabase::changes() const
{
    return sqlite3_changes(m_db);
}

int SqliteDatabase::userVersion()
{
    SqliteStatement statement(*this, QStringLiteral("PRAGMA user_version"));
    statement.step();
    return int(statement.integer(0));
}

void SqliteDatabase::setUserVersion(int version)
{
    // PRAGMA takes no parameters; the value is an int from code, never outside text.
    exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

SqliteStatement::SqliteStatement(SqliteDatabase& db, const QString& sql) : m_db(&db)
{
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = nullptr;
    const int rc =
        sqlite3_prepare_v2(db.handle(), utf8.constData(), int(utf8.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK)
        fail(db.handle(), rc);
    // A second statement in the text would be silently ignored by SQLite.
    const QByteArray rest = tail ? QByteArray(tail).trimmed() : QByteArray();
    if (!m_stmt || !rest.isEmpty()) {
        sqlite3_finalize(m_stmt);
        throw SqliteError(SQLITE_MISUSE, QStringLiteral("expected exactly one SQL statement"));
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(other.m_db), m_stmt(std::exchange(other.m_stmt, nullptr))
{}

namespace {

void check(sqlite3_stmt* stmt, int rc)
{
    if (rc != SQLITE_OK)
        fail(sqlite3_db_handle(stmt), rc);
}

} // namespace

SqliteStatement& SqliteStatement::bind(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // constData() is never null, so an empty string binds as '' rather than NULL.
    check(m_stmt, sqlite3_bind_text64(m_stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                      SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QByteArray& blob)
{
    check(m_stmt, sqlite3_bind_blob64(m_stmt, index, blob.constData(), sqlite3_uint64(blob.size()),
                                      SQLITE_TRANSIENT));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, qint64 value)
{
    check(m_stmt, sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, double value)
{
    check(m_stmt, sqlite3_bind_double(m_stmt, index, value));
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index)
{
    check(m_stmt, sqlite3_bind_null(m_stmt, index));
    return *this;
}

SqliteStatement& SqliteStatement::bind(const char* name, const QString& value)
{
    const int index = parameterIndex(name);
    if (index == 0)
        throw SqliteError(SQLITE_RANGE,
                          QStringLiteral("no parameter named %1").arg(QLatin1String(name)));
    return bind(index, value);
}

int SqliteStatement::parameterIndex(const char* name) const
{
    return sqlite3_bind_parameter_index(m_stmt, name);
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(m_stmt);
    fail(m_db->handle(), rc);
}

void SqliteStatement::run()
{
    while (step()) {
    }
    reset();
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

namespace {

// SQLite leaves out-of-range columns undefined, so they are refused here.
void checkColumn(sqlite3_stmt* stmt, int column)
{
    if (column < 0 || column >= sqlite3_data_count(stmt))
        throw SqliteError(SQLITE_RANGE,
                          QStringLiteral("no column %1 in the current row").arg(column));
}

} // namespace

bool SqliteStatement::isNull(int column) const
{
    checkColumn(m_stmt, column);
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

QString SqliteStatement::text(int column) const
{
    checkColumn(m_stmt, column);
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

QByteArrayView SqliteStatement::utf8(int column) const
{
    checkColumn(m_stmt, column);
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QByteArrayView(data, sqlite3_column_bytes(m_stmt, column));
}

QByteArray SqliteStatement::blob(int column) const
{
    checkColumn(m_stmt, column);
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
    return QByteArray(data, sqlite3_column_bytes(m_stmt, column));
}

qint64 SqliteStatement::integer(int column) const
{
    checkColumn(m_stmt, column);
    return sqlite3_column_int64(m_stmt, column);
}

double SqliteStatement::real(int column) const
{
    checkColumn(m_stmt, column);
    return sqlite3_column_double(m_stmt, column);
}

std::optional<QString> SqliteStatement::optionalText(int column) const
{
    checkColumn(m_stmt, column);
    // NULL reads as a null pointer, so the type is asked only then: one call less per value.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!data && sqlite3_column_type(m_stmt, column) == SQLITE_NULL)
        return std::nullopt;
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

std::optional<QString> moveDatabaseAside(const QString& path)
{
    const QString aside = damagedCopyPath(path);
    QStringList moved;
    auto moveBack = [&] {
        for (const QString& suffix : moved)
            QFile::rename(aside + suffix, path + suffix);
    };
    for (const QString& suffix : kJournalSuffixes + QStringList{QString()}) {
        if (!QFile::exists(path + suffix))
            continue;
        if (!QFile::rename(path + suffix, aside + suffix)) {
            moveBack();
            return std::nullopt;
        }
        moved.append(suffix);
    }
    return aside;
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : m_db(db)
{
    // IMMEDIATE takes the write lock now, so two writers wait on the busy timeout instead of
    // failing when a reader upgrades.
    m_db.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

SqliteTransaction::~SqliteTransaction()
{
    // SQLite may already have rolled back on its own (after SQLITE_FULL, for instance).
    if (!m_done && !sqlite3_get_autocommit(m_db.handle()))
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit()
{
    m_db.exec(QStringLiteral("COMMIT"));
    m_done = true;
}

} // namespace ovra
