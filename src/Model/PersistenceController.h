#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace ovra {

class SqliteDatabase;

/// The local store: one SQLite file with a table per entity (DecisionEntity, CachedItem,
/// ConnectedAccountEntity, IMAPAccountEntity). Dates are stored as milliseconds since the Unix
/// epoch, lists of strings as JSON array text; every column may be NULL except the flags.
class PersistenceController
{
public:
    static constexpr int kSchemaVersion = 1;

    /// Opens (creating) the store at `path`; ":memory:" keeps it in memory. A damaged file is
    /// moved aside, with its -wal and -shm, and a fresh store created in its place.
    explicit PersistenceController(QString path);
    ~PersistenceController();
    PersistenceController(const PersistenceController&) = delete;
    PersistenceController& operator=(const PersistenceController&) = delete;

    /// Closes the store and opens the one at `path` in its place, as the constructor does.
    void reopen(QString path);
    /// Moves every decision kept in the store at `path` (the shared store of earlier versions)
    /// into this one, in one transaction, leaving out those whose id this one holds already.
    /// Throws SqliteError.
    void takeDecisionsFrom(const QString& path);

    bool isLoaded() const { return m_database != nullptr; }
    /// Why the first load failed; none once a recovery succeeded.
    std::optional<QString> loadError() const { return m_loadError; }
    QString path() const { return m_path; }

    /// The open store. Throws SqliteError when the store could not be loaded, so every reader
    /// and writer reports that through its own failure path.
    SqliteDatabase& database();

    /// Deletes the CachedItem rows of the Google sources.
    void clearGoogleData();

    static qint64 encodeDate(const QDateTime& t);
    static std::optional<QDateTime> decodeDate(std::optional<qint64> msecs);
    static QString encodeStringList(const QStringList& list);
    /// Anything but a JSON array of strings reads as an empty list.
    static QStringList decodeStringList(const std::optional<QString>& text);

private:
    void load();
    bool moveDamagedFileAside();

    QString m_path;
    std::unique_ptr<SqliteDatabase> m_database;
    std::optional<QString> m_loadError;
};

} // namespace ovra
