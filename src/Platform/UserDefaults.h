#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace ovra {

class SqliteDatabase;

/// Typed key-value settings in a SQLite file (keys may hold any character; every write is
/// atomic). A value read as the wrong type reads as absent; type() tells them apart.
class UserDefaults
{
public:
    enum class Type
    {
        Absent,
        Data,
        String,
        Bool,
        Integer,
        Double,
        Date
    };

    /// Opens (creating) the store at `path`; ":memory:" for tests. A damaged file is moved
    /// aside and a fresh store created in its place. Throws SqliteError when even that fails.
    explicit UserDefaults(const QString& path);
    ~UserDefaults();

    /// Closes the store and opens (creating) the one at `path` in its place, as the
    /// constructor does. Throws SqliteError; the store is then ":memory:" and empty.
    void reopen(const QString& path);

    /// The process-wide store in AppPaths::dataDir()/defaults.sqlite.
    static UserDefaults& standard();

    void setData(const QString& key, const QByteArray& value);
    void setString(const QString& key, const QString& value);
    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setDate(const QString& key, const QDateTime& value);
    void remove(const QString& key);
    /// Removes every key that starts with `prefix`.
    void removeWithPrefix(const QString& prefix);

    Type type(const QString& key) const;
    bool contains(const QString& key) const { return type(key) != Type::Absent; }
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> real(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;
    QStringList keys(const QString& prefix = {}) const;
    /// Writes the value of `key`, with its type, into `other`; nothing when it is absent here.
    /// Throws SqliteError.
    void copyTo(UserDefaults& other, const QString& key) const;

    /// Runs `writes` (calls to the setters above) so that all of them land or none. Throws
    /// SqliteError, or what `writes` throws.
    void transaction(const std::function<void()>& writes);
    /// The face for callers that must not fail: runs `writes` as one transaction and logs a
    /// failure under `what` instead of throwing. False when nothing was written.
    bool tryTransaction(const QString& what, const std::function<void()>& writes) noexcept;

private:
    void open(const QString& path);
    void write(const QString& key, Type type, const QByteArray& value);
    std::optional<QByteArray> read(const QString& key, Type type) const;
    std::unique_ptr<SqliteDatabase> m_db;
};

} // namespace ovra
