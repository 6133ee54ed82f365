#include "Sqlite.h"

#include "TestEnv.h"

#include <QFile>
#include <limits>
#include <sqlite3.h>

using namespace ovra;

namespace {

class Sqlite : public test::TempEnv
{
protected:
    QString journalMode(SqliteDatabase& db)
    {
        auto statement = db.prepare(QStringLiteral("PRAGMA journal_mode"));
        statement.step();
        return statement.text(0);
    }

    template <typename F> int errorCode(F f)
    {
        try {
            f();
        } catch (const SqliteError& e) {
            return e.code;
        }
        return SQLITE_OK;
    }
};

} // namespace

TEST_F(Sqlite, EveryTypeRoundTripsThroughBoundParameters)
{
    SqliteDatabase db(QStringLiteral(":memory:"));
    db.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, s TEXT, b BLOB, i INTEGER, "
                           "r REAL, f INTEGER, o TEXT)"));
    struct Row
    {
        QString s;
        QByteArray b;
        qint64 i;
        double r;
        bool f;
        std::optional<QString> o;
    };
    const Row rows[] = {
        {QStringLiteral("'); DROP TABLE t; --"), QByteArray("\0\x01\xff", 3),
         std::numeric_limits<qint64>::min(), -0.1, true, QStringLiteral("x")},
        {QStringLiteral("Grüße 👨‍👩‍👧 \"%_"), QByteArray(),
         std::numeric_limits<qint64>::max(), 1e308, false, std::nullopt},
        {QString(), QByteArray(""), 0, 0.0, false, QString()},
    };
    auto insert = db.prepare(
        QStringLiteral("INSERT INTO t (s, b, i, r, f, o) VALUES (?1, ?2, ?3, ?4, ?5, :o)"));
    for (const Row& row : rows) {
        insert.bind(1, row.s).bind(2, row.b).bind(3, row.i).bind(4, row.r).bind(5, row.f);
        if (row.o)
            insert.bind(":o", *row.o);
        else
            insert.bind(insert.parameterIndex(":o"), row.o);
        insert.run();
        EXPECT_EQ(db.changes(), 1);
    }
    EXPECT_EQ(db.lastInsertRowId(), 3);

    auto select = db.prepare(QStringLiteral("SELECT s, b, i, r, f, o, typeof(s), typeof(b), "
                                            "typeof(o) FROM t ORDER BY id"));
    for (const Row& row : rows) {
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.text(0), row.s);
        EXPECT_EQ(select.utf8(0), row.s.toUtf8());
        EXPECT_EQ(select.blob(1), row.b);
        EXPECT_EQ(select.integer(2), row.i);
        EXPECT_EQ(select.real(3), row.r);
        EXPECT_EQ(select.integer(4) != 0, row.f);
        EXPECT_EQ(select.optionalText(5), row.o);
        EXPECT_EQ(select.isNull(5), !row.o);
        // Empty strings and blobs stay values, never NULL.
        EXPECT_EQ(select.text(6), QStringLiteral("text"));
        EXPECT_EQ(select.text(7), QStringLiteral("blob"));
        EXPECT_EQ(select.text(8), row.o ? QStringLiteral("text") : QStringLiteral("null"));
    }
    EXPECT_FALSE(select.step());
    EXPECT_EQ(errorCode([&] { select.text(0); }), SQLITE_RANGE);
    EXPECT_EQ(errorCode([&] { select.utf8(0); }), SQLITE_RANGE);
}

TEST_F(Sqlite, MisuseIsReportedNotIgnored)
{
    SqliteDatabase db(QStringLiteral(":memory:"));
    db.exec(QStringLiteral("CREATE TABLE t (a TEXT UNIQUE)"));
    EXPECT_EQ(errorCode([&] { db.prepare(QStringLiteral("SELEC 1")); }), SQLITE_ERROR);
    // A second statement would otherwise be dropped silently.
    EXPECT_EQ(errorCode([&] { db.prepare(QStringLiteral("DELETE FROM t; DROP TABLE t")); }),
              SQLITE_MISUSE);
    EXPECT_EQ(errorCode([&] { db.prepare(QStringLiteral("SELECT ?1")).bind(2, qint64(1)); }),
              SQLITE_RANGE);
    EXPECT_EQ(errorCode([&] { db.prepare(QStringLiteral("SELECT :a")).bind(":b", QString()); }),
              SQLITE_RANGE);
    auto insert = db.prepare(QStringLiteral("INSERT INTO t (a) VALUES (?1)"));
    insert.bind(1, QStringLiteral("x")).run();
    // The extended code SQLITE_CONSTRAINT_UNIQUE is reduced to its primary code.
    EXPECT_EQ(errorCode([&] { insert.run(); }), SQLITE_CONSTRAINT);
    // The failed statement is reset and can run again with other values.
    insert.bind(1, QStringLiteral("y")).run();
    auto count = db.prepare(QStringLiteral("SELECT count(*) FROM t"));
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.integer(0), 2);
}

TEST_F(Sqlite, TransactionRollsBackUnlessCommitted)
{
    SqliteDatabase db(path(QStringLiteral("tx.sqlite")));
    db.exec(QStringLiteral("CREATE TABLE t (a INTEGER)"));
    const auto count = [&] {
        auto statement = db.prepare(QStringLiteral("SELECT count(*) FROM t"));
        statement.step();
        return statement.integer(0);
    };
    EXPECT_THROW(
        {
            SqliteTransaction tx(db);
            db.prepare(QStringLiteral("INSERT INTO t VALUES (1)")).run();
            throw std::runtime_error("interrupted");
        },
        std::runtime_error);
    EXPECT_EQ(count(), 0);
    {
        SqliteTransaction tx(db);
        db.prepare(QStringLiteral("INSERT INTO t VALUES (2)")).run();
        tx.commit();
    }
    EXPECT_EQ(count(), 1);
    // A fresh transaction works after both, so neither left one open.
    SqliteTransaction tx(db);
    tx.commit();
}

TEST_F(Sqlite, OwnFilesUseWalAndKeepTheSchemaVersion)
{
    const QString file = path(QStringLiteral("own.sqlite"));
    {
        SqliteDatabase db(file);
        EXPECT_EQ(journalMode(db), QStringLiteral("wal"));
        EXPECT_EQ(db.userVersion(), 0);
        db.setUserVersion(7);
    }
    SqliteDatabase reopened(file);
    EXPECT_EQ(reopened.userVersion(), 7);
    SqliteDatabase memory(QStringLiteral(":memory:"));
    EXPECT_EQ(journalMode(memory), QStringLiteral("memory"));
}

TEST_F(Sqlite, ReadOnlyNeverCreatesOrWrites)
{
    const QString missing = path(QStringLiteral("missing.sqlite"));
    EXPECT_EQ(errorCode([&] { SqliteDatabase(missing, SqliteDatabase::Mode::ReadOnly); }),
              SQLITE_CANTOPEN);
    EXPECT_FALSE(QFile::exists(missing));

    const QString file = path(QStringLiteral("other.sqlite"));
    {
        SqliteDatabase db(file);
        db.exec(QStringLiteral("CREATE TABLE t (a TEXT); INSERT INTO t VALUES ('kept')"));
    }
    SqliteDatabase reader(file, SqliteDatabase::Mode::ReadOnly);
    auto select = reader.prepare(QStringLiteral("SELECT a FROM t"));
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.text(0), QStringLiteral("kept"));
    EXPECT_EQ(errorCode([&] { reader.exec(QStringLiteral("DELETE FROM t")); }), SQLITE_READONLY);
}

TEST_F(Sqlite, DamagedFileIsReportedAsCorrupt)
{
    const QString file = path(QStringLiteral("damaged.sqlite"));
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    for (const auto mode : {SqliteDatabase::Mode::ReadWrite, SqliteDatabase::Mode::ReadOnly}) {
        try {
            SqliteDatabase db(file, mode);
            ADD_FAILURE() << "opened a damaged file";
        } catch (const SqliteError& e) {
            EXPECT_TRUE(e.isCorrupt()) << e.what();
            EXPECT_FALSE(e.isBusy());
        }
    }
}

TEST_F(Sqlite, WriterWaitsThenReportsBusy)
{
    const QString file = path(QStringLiteral("shared.sqlite"));
    SqliteDatabase first(file);
    SqliteDatabase second(file);
    SqliteTransaction holding(first);
    try {
        SqliteTransaction blocked(second);
        ADD_FAILURE() << "second writer got the lock";
    } catch (const SqliteError& e) {
        EXPECT_TRUE(e.isBusy()) << e.what();
        EXPECT_FALSE(e.isCorrupt());
    }
}
