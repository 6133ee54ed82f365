#include "PersistenceController.h"

#include "AppPaths.h"
#include "Log.h"
#include "Sqlite.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <sqlite3.h>

namespace ovra {

namespace {

const QString kComponent = QStringLiteral("Persistence");

/// The file was written by a newer Ovra; it is intact, so it is reported and never replaced.
class NewerSchemaError : public Error
{
public:
    explicit NewerSchemaError(int version)
        : Error(ErrorKind::Storage,
                QStringLiteral("store schema version %1 is newer than this build supports")
                    .arg(version))
    {}
};

void createVersion1(SqliteDatabase& db)
{
    db.exec(QStringLiteral(
        "CREATE TABLE DecisionEntity ("
        " decisionId TEXT, decisionType TEXT, keySource TEXT, keyAccountId TEXT,"
        " keyPrimaryId TEXT, keyThreadId TEXT, keyStableString TEXT, timestamp INTEGER,"
        " snoozeUntil INTEGER, reminderId TEXT, signalTitle TEXT, signalSnippet TEXT,"
        " participants TEXT);"
        "CREATE INDEX DecisionEntity_keyStableString ON DecisionEntity (keyStableString);"
        "CREATE TABLE CachedItem ("
        " deadlineDate INTEGER, id TEXT, isDM INTEGER NOT NULL DEFAULT 0,"
        " isDirectMention INTEGER NOT NULL DEFAULT 0, meetingDate INTEGER, participants TEXT,"
        " requiresResponse INTEGER NOT NULL DEFAULT 0, snippet TEXT, source TEXT, threadId TEXT,"
        " timestamp INTEGER, title TEXT, url TEXT, lastUpdated INTEGER);"
        "CREATE INDEX CachedItem_timestamp ON CachedItem (timestamp);"
        "CREATE TABLE ConnectedAccountEntity ("
        " id TEXT, provider TEXT, providerUserId TEXT, email TEXT, displayName TEXT,"
        " isEnabled INTEGER NOT NULL DEFAULT 0, createdAt INTEGER, lastSyncAt INTEGER,"
        " status TEXT, statusMessage TEXT);"
        "CREATE TABLE IMAPAccountEntity ("
        " id TEXT, email TEXT, provider TEXT, imapHost TEXT, imapPort INTEGER,"
        " imapSecurity TEXT, username TEXT, displayName TEXT,"
        " isEnabled INTEGER NOT NULL DEFAULT 0, status TEXT, statusMessage TEXT,"
        " lastSyncAt INTEGER, createdAt INTEGER);"));
}

// Brings the schema up to kSchemaVersion step by step, all in one transaction, so a later
// change migrates the rows instead of starting over.
void migrate(SqliteDatabase& db)
{
    const int version = db.userVersion();
    if (version > PersistenceController::kSchemaVersion)
        throw NewerSchemaError(version);
    if (version == PersistenceController::kSchemaVersion)
        return;
    SqliteTransaction transaction(db);
    if (version < 1)
        createVersion1(db);
    db.setUserVersion(PersistenceController::kSchemaVersion);
    transaction.commit();
}

std::unique_ptr<SqliteDatabase> openStore(const QString& path)
{
    auto db = std::make_unique<SqliteDatabase>(path);
    // With the write-ahead log, NORMAL keeps every commit across a crash of the app and the file
    // consistent across power loss, without a disk flush per decision.
    db->exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    migrate(*db);
    return db;
}

// The compact array of strings without escapes that encodeStringList writes for nearly every
// list, read without a JSON parser: loading the ledger reads one per decision. Anything else
// is left to the parser.
std::optional<QStringList> plainStringArray(QStringView text)
{
    if (text.size() < 2 || text.front() != u'[' || text.back() != u']' || text.contains(u'\\'))
        return std::nullopt;
    QStringList list;
    qsizetype i = 1;
    const qsizetype end = text.size() - 1;
    while (i < end) {
        if (text[i] != u'"')
            return std::nullopt;
        const qsizetype close = text.indexOf(u'"', i + 1);
        if (close < 0 || close >= end)
            return std::nullopt;
        list.append(text.mid(i + 1, close - i - 1).toString());
        i = close + 1;
        if (i == end)
            break;
        if (text[i] != u',' || i + 1 == end)
            return std::nullopt;
        ++i;
    }
    return list;
}

} // namespace

PersistenceController::PersistenceController(QString path) : m_path(std::move(path))
{
    load();
}

PersistenceController::~PersistenceController() = default;

void PersistenceController::reopen(QString path)
{
    m_database.reset();
    m_loadError.reset();
    m_path = std::move(path);
    load();
}

void PersistenceController::takeDecisionsFrom(const QString& path)
{
    SqliteDatabase& db = database();
    db.prepare(QStringLiteral("ATTACH DATABASE ?1 AS earlier")).bind(1, path).run();
    try {
        SqliteTransaction transaction(db);
        // Under the write-ahead log each file commits on its own: a move cut short between the
        // two commits left the decisions in both, and those this store holds are not copied again.
        db.exec(QStringLiteral(
            "INSERT INTO main.DecisionEntity SELECT * FROM earlier.DecisionEntity"
            " WHERE decisionId IS NULL OR decisionId NOT IN"
            " (SELECT decisionId FROM main.DecisionEntity WHERE decisionId IS NOT NULL);"
            "DELETE FROM earlier.DecisionEntity"));
        transaction.commit();
    } catch (const SqliteError&) {
        db.exec(QStringLiteral("DETACH DATABASE earlier"));
        throw;
    }
    db.exec(QStringLiteral("DETACH DATABASE earlier"));
}

void PersistenceController::load()
{
    bool damaged = false;
    try {
        m_database = openStore(m_path);
        log::info(kComponent, QStringLiteral("Persistent stores loaded successfully"));
        return;
    } catch (const SqliteError& e) {
        m_loadError = QString::fromUtf8(e.what());
        // Busy or locked means another process holds an intact file: never replace it.
        damaged = e.isCorrupt();
    } catch (const NewerSchemaError& e) {
        m_loadError = QString::fromUtf8(e.what());
    }
    log::error(kComponent,
               QStringLiteral("Failed to load persistent stores: %1").arg(*m_loadError));
    if (!damaged || m_path == QLatin1String(":memory:"))
        return;

    log::error(kComponent,
               QStringLiteral("Attempting to recover by moving the damaged store aside..."));
    if (!moveDamagedFileAside())
        return;
    try {
        m_database = openStore(m_path);
        m_loadError.reset();
        log::info(kComponent, QStringLiteral("Recovery successful - store recreated"));
    } catch (const std::exception& e) {
        log::error(kComponent,
                   QStringLiteral("Recovery failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Keeps the damaged data for inspection or repair.
bool PersistenceController::moveDamagedFileAside()
{
    const std::optional<QString> aside = moveDatabaseAside(m_path);
    if (!aside) {
        log::error(kComponent, QStringLiteral("Failed to move damaged store aside"));
        return false;
    }
    log::error(kComponent, QStringLiteral("Damaged store kept at %1").arg(*aside));
    return true;
}

SqliteDatabase& PersistenceController::database()
{
    if (!m_database)
        throw SqliteError(
            SQLITE_CANTOPEN,
            QStringLiteral("the store is not loaded: %1").arg(m_loadError.value_or(QString())));
    return *m_database;
}

void PersistenceController::clearGoogleData()
{
    try {
        database()
            .prepare(QStringLiteral("DELETE FROM CachedItem WHERE source IN (?1, ?2)"))
            .bind(1, QStringLiteral("gmail"))
            .bind(2, QStringLiteral("calendar"))
            .run();
    } catch (const SqliteError& e) {
        log::error(
            kComponent,
            QStringLiteral("Failed to clear Google data: %1").arg(QString::fromUtf8(e.what())));
    }
}

qint64 PersistenceController::encodeDate(const QDateTime& t)
{
    return t.toMSecsSinceEpoch();
}

std::optional<QDateTime> PersistenceController::decodeDate(std::optional<qint64> msecs)
{
    if (!msecs)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*msecs, Qt::UTC);
}

QString PersistenceController::encodeStringList(const QStringList& list)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

QStringList PersistenceController::decodeStringList(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return {};
    if (const auto plain = plainStringArray(*text))
        return *plain;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    QStringList list;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isString())
            return {};
        list.append(v.toString());
    }
    return list;
}

} // namespace ovra
