#include "UserDefaults.h"

#include "AppPaths.h"
#include "Log.h"
#include "Sqlite.h"

#include <QtEndian>
#include <cstring>
#include <map>
#include <mutex>
#include <sqlite3.h>

namespace ovra {
namespace {

// Stored in the type column; the numbers are part of the file format.
int storedType(UserDefaults::Type type)
{
    return int(type);
}

UserDefaults::Type typeFromStored(qint64 stored)
{
    if (stored <= int(UserDefaults::Type::Absent) || stored > int(UserDefaults::Type::Date))
        return UserDefaults::Type::Absent;
    return UserDefaults::Type(stored);
}

// Numbers are kept as text or raw IEEE bits so every value reads back exactly.
QByteArray encodeInteger(qint64 value)
{
    return QByteArray::number(value);
}

std::optional<qint64> decodeInteger(const QByteArray& bytes)
{
    bool ok = false;
    const qint64 value = bytes.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

QByteArray encodeDouble(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray bytes(sizeof bits, Qt::Uninitialized);
    qToBigEndian(bits, bytes.data());
    return bytes;
}

std::optional<double> decodeDouble(const QByteArray& bytes)
{
    if (bytes.size() != sizeof(quint64))
        return std::nullopt;
    const quint64 bits = qFromBigEndian<quint64>(bytes.constData());
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Keys are compared by their leading characters rather than LIKE, so "%" and "_" in a prefix
// are plain characters.
const QString kPrefixMatch = QStringLiteral("substr(key, 1, length(?1)) = ?1");

const QString kComponent = QStringLiteral("UserDefaults");

std::unique_ptr<SqliteDatabase> openStore(const QString& path)
{
    auto db = std::make_unique<SqliteDatabase>(path);
    db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS defaults "
                            "(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value BLOB)"));
    return db;
}

} // namespace

UserDefaults::UserDefaults(const QString& path)
{
    open(path);
}

void UserDefaults::reopen(const QString& path)
{
    m_db.reset();
    try {
        open(path);
    } catch (const SqliteError&) {
        // Nothing written from now on may land in a store it was not meant for.
        m_db = openStore(QStringLiteral(":memory:"));
        throw;
    }
}

void UserDefaults::open(const QString& path)
{
    try {
        m_db = openStore(path);
        return;
    } catch (const SqliteError& e) {
        // Busy means another process holds an intact file: never replace it.
        if (!e.isCorrupt())
            throw;
        log::error(
            kComponent,
            QStringLiteral("Settings store is damaged: %1").arg(QString::fromUtf8(e.what())));
    }
    const std::optional<QString> aside = moveDatabaseAside(path);
    if (!aside)
        throw SqliteError(SQLITE_CANTOPEN,
                          QStringLiteral("damaged settings store could not be moved aside"));
    log::error(kComponent, QStringLiteral("Damaged settings store kept at %1").arg(*aside));
    m_db = openStore(path);
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard()
{
    // Keyed by path so tests that move AppPaths to a fresh folder get a fresh store; earlier
    // instances stay alive because callers may still hold references.
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<UserDefaults>> stores;
    const QString path = AppPaths::dataFile(QStringLiteral("defaults.sqlite"));
    std::lock_guard lock(mutex);
    auto& store = stores[path];
    if (!store)
        store = std::make_unique<UserDefaults>(path);
    return *store;
}

void UserDefaults::setData(const QString& key, const QByteArray& value)
{
    write(key, Type::Data, value);
}

void UserDefaults::setString(const QString& key, const QString& value)
{
    write(key, Type::String, value.toUtf8());
}

void UserDefaults::setBool(const QString& key, bool value)
{
    write(key, Type::Bool, value ? "1" : "0");
}

void UserDefaults::setInteger(const QString& key, qint64 value)
{
    write(key, Type::Integer, encodeInteger(value));
}

void UserDefaults::setDouble(const QString& key, double value)
{
    write(key, Type::Double, encodeDouble(value));
}

void UserDefaults::setDate(const QString& key, const QDateTime& value)
{
    if (!value.isValid()) {
        remove(key);
        return;
    }
    write(key, Type::Date, encodeInteger(value.toMSecsSinceEpoch()));
}

void UserDefaults::remove(const QString& key)
{
    m_db->prepare(QStringLiteral("DELETE FROM defaults WHERE key = ?1")).bind(1, key).run();
}

void UserDefaults::removeWithPrefix(const QString& prefix)
{
    m_db->prepare(QStringLiteral("DELETE FROM defaults WHERE ") + kPrefixMatch)
        .bind(1, prefix)
        .run();
}

UserDefaults::Type UserDefaults::type(const QString& key) const
{
    auto statement = m_db->prepare(QStringLiteral("SELECT type FROM defaults WHERE key = ?1"));
    statement.bind(1, key);
    return statement.step() ? typeFromStored(statement.integer(0)) : Type::Absent;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    return read(key, Type::Data);
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const auto bytes = read(key, Type::String);
    return bytes ? std::optional(QString::fromUtf8(*bytes)) : std::nullopt;
}

std::optional<bool> UserDefaults::boolean(const QString& key) const
{
    const auto bytes = read(key, Type::Bool);
    if (!bytes || (*bytes != "0" && *bytes != "1"))
        return std::nullopt;
    return *bytes == "1";
}

std::optional<qint64> UserDefaults::integer(const QString& key) const
{
    const auto bytes = read(key, Type::Integer);
    return bytes ? decodeInteger(*bytes) : std::nullopt;
}

std::optional<double> UserDefaults::real(const QString& key) const
{
    const auto bytes = read(key, Type::Double);
    return bytes ? decodeDouble(*bytes) : std::nullopt;
}

std::optional<QDateTime> UserDefaults::date(const QString& key) const
{
    const auto bytes = read(key, Type::Date);
    const auto msecs = bytes ? decodeInteger(*bytes) : std::nullopt;
    if (!msecs)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*msecs, Qt::UTC);
}

QStringList UserDefaults::keys(const QString& prefix) const
{
    auto statement = m_db->prepare(QStringLiteral("SELECT key FROM defaults WHERE ") +
                                   kPrefixMatch + QStringLiteral(" ORDER BY key"));
    statement.bind(1, prefix);
    QStringList out;
    while (statement.step())
        out.append(statement.text(0));
    return out;
}

void UserDefaults::copyTo(UserDefaults& other, const QString& key) const
{
    auto statement =
        m_db->prepare(QStringLiteral("SELECT type, value FROM defaults WHERE key = ?1"));
    statement.bind(1, key);
    if (!statement.step())
        return;
    const Type type = typeFromStored(statement.integer(0));
    if (type != Type::Absent)
        other.write(key, type, statement.blob(1));
}

void UserDefaults::write(const QString& key, Type type, const QByteArray& value)
{
    // One statement, so a value and its type always change together.
    m_db->prepare(QStringLiteral("INSERT INTO defaults (key, type, value) VALUES (?1, ?2, ?3) "
                                 "ON CONFLICT (key) DO UPDATE SET type = excluded.type, "
                                 "value = excluded.value"))
        .bind(1, key)
        .bind(2, storedType(type))
        .bind(3, value)
        .run();
}

void UserDefaults::transaction(const std::function<void()>& writes)
{
    // A savepoint nests, so a transaction may run inside another one.
    m_db->exec(QStringLiteral("SAVEPOINT defaults_writes"));
    try {
        writes();
        m_db->exec(QStringLiteral("RELEASE defaults_writes"));
    } catch (...) {
        // SQLite may have rolled back on its own already (after SQLITE_FULL, for instance).
        if (!sqlite3_get_autocommit(m_db->handle()))
            sqlite3_exec(m_db->handle(), "ROLLBACK TO defaults_writes; RELEASE defaults_writes",
                         nullptr, nullptr, nullptr);
        throw;
    }
}

bool UserDefaults::tryTransaction(const QString& what, const std::function<void()>& writes) noexcept
{
    try {
        transaction(writes);
        return true;
    } catch (...) {
        log::error(kComponent, QStringLiteral("Could not save %1: %2")
                                   .arg(what, describeError(std::current_exception())));
        return false;
    }
}

std::optional<QByteArray> UserDefaults::read(const QString& key, Type type) const
{
    auto statement =
        m_db->prepare(QStringLiteral("SELECT type, value FROM defaults WHERE key = ?1"));
    statement.bind(1, key);
    if (!statement.step() || typeFromStored(statement.integer(0)) != type)
        return std::nullopt;
    return statement.blob(1);
}

} // namespace ovra
