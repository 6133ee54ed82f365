#include "PersistenceController.h"
#include "Sqlite.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace ovra;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList asideFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("Ovra.sqlite.damaged-*")}, QDir::Files,
                                  QDir::Name);
}

qint64 count(SqliteDatabase& db, const QString& sql)
{
    SqliteStatement s = db.prepare(sql);
    s.step();
    return s.integer(0);
}

class PersistenceControllerTest : public test::TempEnv
{
protected:
    QString storePath() const { return path(QStringLiteral("Ovra.sqlite")); }
};

} // namespace

TEST_F(PersistenceControllerTest, FreshStoreHasItsSchemaAndKeepsRowsAcrossReopen)
{
    {
        PersistenceController store(storePath());
        ASSERT_TRUE(store.isLoaded());
        EXPECT_FALSE(store.loadError());
        SqliteDatabase& db = store.database();
        EXPECT_EQ(db.userVersion(), PersistenceController::kSchemaVersion);
        for (const char* table :
             {"DecisionEntity", "CachedItem", "ConnectedAccountEntity", "IMAPAccountEntity"})
            EXPECT_EQ(count(db, QStringLiteral("SELECT count(*) FROM %1").arg(table)), 0);
        SqliteStatement plan = db.prepare(QStringLiteral(
            "EXPLAIN QUERY PLAN SELECT * FROM DecisionEntity WHERE keyStableString = ?1"));
        plan.bind(1, QStringLiteral("gmail:a:b"));
        ASSERT_TRUE(plan.step());
        EXPECT_TRUE(plan.text(3).contains(QStringLiteral("USING INDEX")))
            << qPrintable(plan.text(3));

        db.prepare(QStringLiteral("INSERT INTO IMAPAccountEntity (id, imapPort) VALUES (?1, ?2)"))
            .bind(1, QStringLiteral("A"))
            .bind(2, 993)
            .run();
    }
    PersistenceController reopened(storePath());
    EXPECT_EQ(count(reopened.database(), QStringLiteral("SELECT imapPort FROM IMAPAccountEntity")),
              993);
    EXPECT_TRUE(asideFiles(root()).isEmpty());
}

void damageFirstPage(const QString& path)
{
    QByteArray bytes = readAll(path);
    bytes.replace(100, 12, QByteArray(12, '\xff'));
    writeFile(path, bytes);
}

// A damaged file is kept beside the new store with everything it held, also the rows that were
// still in its write-ahead log.
TEST_F(PersistenceControllerTest, DamagedFileIsMovedAsideAndAFreshStoreCreated)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString& store)> prepare;
        QByteArray keptText;
    };
    const Case cases[] = {
        {"damaged schema page",
         [](const QString& store) {
             QFile::copy(
                 QStringLiteral(OVRA_TEST_SOURCE_DIR "/Model/fixtures/corrupt-store.sqlite"),
                 store);
         },
         "Quarterly numbers"},
        {"not a database", [](const QString& store) { writeFile(store, "just some text"); },
         "just some text"},
        {"damaged with rows in the log",
         [](const QString& store) {
             SqliteDatabase live(store + ".live");
             live.exec(QStringLiteral("CREATE TABLE t (x TEXT); PRAGMA wal_checkpoint(TRUNCATE);"
                                      "PRAGMA wal_autocheckpoint = 0;"
                                      "INSERT INTO t VALUES ('kept from the log')"));
             QFile::copy(store + ".live", store);
             QFile::copy(store + ".live-wal", store + "-wal");
             damageFirstPage(store);
         },
         "kept from the log"},
    };
    for (const Case& c : cases) {
        const QString folder = path(QString::fromLatin1(c.name));
        QDir().mkpath(folder);
        const QString storeFile = folder + QStringLiteral("/Ovra.sqlite");
        c.prepare(storeFile);

        PersistenceController store(storeFile);
        ASSERT_TRUE(store.isLoaded()) << c.name;
        EXPECT_FALSE(store.loadError()) << c.name;
        EXPECT_EQ(count(store.database(), QStringLiteral("SELECT count(*) FROM DecisionEntity")),
                  0);

        const QStringList aside = asideFiles(folder);
        ASSERT_FALSE(aside.isEmpty()) << c.name;
        QByteArray kept;
        for (const QString& name : aside)
            kept += readAll(QDir(folder).filePath(name));
        EXPECT_TRUE(kept.contains(c.keptText)) << c.name;
    }
}

// Another process holding the file is no reason to replace it.
TEST_F(PersistenceControllerTest, BusyStoreIsReportedAndLeftAlone)
{
    {
        SqliteDatabase seed(storePath());
        seed.exec(QStringLiteral("PRAGMA journal_mode=DELETE; CREATE TABLE t (x)"));
    }
    SqliteDatabase other(storePath());
    other.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    const QByteArray before = readAll(storePath());

    PersistenceController store(storePath());
    EXPECT_FALSE(store.isLoaded());
    ASSERT_TRUE(store.loadError());
    EXPECT_THROW(store.database(), SqliteError);
    other.exec(QStringLiteral("ROLLBACK"));
    EXPECT_TRUE(asideFiles(root()).isEmpty());
    EXPECT_EQ(readAll(storePath()), before);
}

TEST_F(PersistenceControllerTest, StoreFromANewerVersionIsNotReplaced)
{
    {
        SqliteDatabase newer(storePath());
        newer.exec(QStringLiteral("CREATE TABLE DecisionEntity (x); PRAGMA user_version = 7"));
    }
    PersistenceController store(storePath());
    EXPECT_FALSE(store.isLoaded());
    EXPECT_TRUE(store.loadError());
    EXPECT_TRUE(asideFiles(root()).isEmpty());
    EXPECT_EQ(SqliteDatabase(storePath()).userVersion(), 7);
}

TEST_F(PersistenceControllerTest, ClearGoogleDataKeepsOtherSources)
{
    PersistenceController store(storePath());
    SqliteDatabase& db = store.database();
    SqliteStatement insert =
        db.prepare(QStringLiteral("INSERT INTO CachedItem (id, source) VALUES (?1, ?2)"));
    const std::optional<QString> sources[] = {QStringLiteral("gmail"), QStringLiteral("calendar"),
                                              QStringLiteral("slack"), QStringLiteral("message"),
                                              std::nullopt};
    for (const auto& source : sources) {
        insert.bind(1, source.value_or(QStringLiteral("none"))).bind(2, source).run();
        insert.reset();
    }
    store.clearGoogleData();
    SqliteStatement left = db.prepare(QStringLiteral("SELECT id FROM CachedItem ORDER BY id"));
    QStringList ids;
    while (left.step())
        ids.append(left.text(0));
    EXPECT_EQ(ids, QStringList({"message", "none", "slack"}));
}

// The shared store of earlier versions moves into a user's store in one transaction per file:
// an end between the two commits leaves the decisions in both, and the next move must not
// copy them again.
TEST_F(PersistenceControllerTest, MovingEarlierDecisionsAgainCopiesOnlyTheMissingOnes)
{
    const auto insert = [](SqliteDatabase& db, const QString& id) {
        db.prepare(QStringLiteral("INSERT INTO DecisionEntity (decisionId, signalTitle)"
                                  " VALUES (?1, ?1)"))
            .bind(1, id)
            .run();
    };
    const auto ids = [](SqliteDatabase& db) {
        SqliteStatement rows =
            db.prepare(QStringLiteral("SELECT decisionId FROM DecisionEntity ORDER BY decisionId"));
        QStringList out;
        while (rows.step())
            out.append(rows.text(0));
        return out.join(u',').toStdString();
    };
    PersistenceController shared(path(QStringLiteral("shared.sqlite")));
    PersistenceController mine(storePath());
    for (const QString& id : {QStringLiteral("A"), QStringLiteral("B")})
        insert(shared.database(), id);
    // A and the user's own C were in the user's store when the move was cut short.
    insert(mine.database(), QStringLiteral("A"));
    insert(mine.database(), QStringLiteral("C"));

    mine.takeDecisionsFrom(shared.path());
    EXPECT_EQ(ids(mine.database()), "A,B,C");
    EXPECT_EQ(ids(shared.database()), "");
}

TEST(PersistenceCodingTest, StringListsReadLeniently)
{
    for (const QStringList& list :
         {QStringList(), QStringList{""}, QStringList{"ann", "b\"ob", "c,\"d"},
          QStringList{"Zoë", "line\nbreak", "back\\slash"}})
        EXPECT_EQ(
            PersistenceController::decodeStringList(PersistenceController::encodeStringList(list)),
            list);
    struct Case
    {
        const char* text;
        QStringList expected;
    };
    const Case cases[] = {
        {"[\"a\",\"b\"]", {"a", "b"}},
        {"[ \"a\" , \"b\" ]", {"a", "b"}},
        {"[\"a\",]", {}},
        {"[\"a\"\"b\"]", {}},
        {"[\"a\", null]", {}},
        {"[1,2]", {}},
        {"{\"a\":1}", {}},
        {"not json", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PersistenceController::decodeStringList(QString::fromUtf8(c.text)), c.expected)
            << c.text;
    EXPECT_TRUE(PersistenceController::decodeStringList(std::nullopt).isEmpty());
}
