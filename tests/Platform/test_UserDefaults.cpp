#include "UserDefaults.h"

#include "AppPaths.h"
#include "LogCapture.h"
#include "Sqlite.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <cmath>
#include <limits>

using namespace ovra;
using Type = UserDefaults::Type;

namespace {

class UserDefaultsTest : public test::TempEnv
{
protected:
    // Which typed readers return a value for `key`.
    static QList<Type> readableAs(const UserDefaults& d, const QString& key)
    {
        QList<Type> out;
        if (d.data(key))
            out.append(Type::Data);
        if (d.string(key))
            out.append(Type::String);
        if (d.boolean(key))
            out.append(Type::Bool);
        if (d.integer(key))
            out.append(Type::Integer);
        if (d.real(key))
            out.append(Type::Double);
        if (d.date(key))
            out.append(Type::Date);
        return out;
    }
};

} // namespace

TEST_F(UserDefaultsTest, EachTypeIsReadOnlyAsItselfAndAbsentIsDistinct)
{
    UserDefaults d(QStringLiteral(":memory:"));
    d.setData(QStringLiteral("data"), QByteArray());
    d.setString(QStringLiteral("string"), QString());
    d.setBool(QStringLiteral("bool"), false);
    d.setInteger(QStringLiteral("integer"), 0);
    d.setDouble(QStringLiteral("double"), 0.0);
    d.setDate(QStringLiteral("date"), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    const std::pair<const char*, Type> cases[] = {
        {"data", Type::Data},       {"string", Type::String}, {"bool", Type::Bool},
        {"integer", Type::Integer}, {"double", Type::Double}, {"date", Type::Date},
    };
    for (const auto& [key, type] : cases) {
        EXPECT_EQ(d.type(QString::fromLatin1(key)), type) << key;
        EXPECT_EQ(readableAs(d, QString::fromLatin1(key)), QList<Type>{type}) << key;
    }
    EXPECT_EQ(d.type(QStringLiteral("missing")), Type::Absent);
    EXPECT_FALSE(d.contains(QStringLiteral("missing")));
    EXPECT_TRUE(readableAs(d, QStringLiteral("missing")).isEmpty());

    // Writing another type replaces the old one.
    d.setString(QStringLiteral("integer"), QStringLiteral("7"));
    EXPECT_EQ(d.type(QStringLiteral("integer")), Type::String);
    EXPECT_FALSE(d.integer(QStringLiteral("integer")));
    d.remove(QStringLiteral("integer"));
    EXPECT_FALSE(d.contains(QStringLiteral("integer")));
}

TEST_F(UserDefaultsTest, ValuesComeBackExactly)
{
    UserDefaults d(QStringLiteral(":memory:"));
    const QDateTime when =
        QDateTime(QDate(2026, 3, 8), QTime(9, 34, 56, 789), QTimeZone("Europe/Berlin"));
    d.setDate(QStringLiteral("when"), when);
    EXPECT_EQ(d.date(QStringLiteral("when"))->toMSecsSinceEpoch(), when.toMSecsSinceEpoch());

    for (const qint64 value :
         {std::numeric_limits<qint64>::min(), qint64(-1), std::numeric_limits<qint64>::max()}) {
        d.setInteger(QStringLiteral("i"), value);
        EXPECT_EQ(d.integer(QStringLiteral("i")), value);
    }
    for (const double value : {0.1, -0.0, 1e-310, std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::infinity()}) {
        d.setDouble(QStringLiteral("r"), value);
        const double back = *d.real(QStringLiteral("r"));
        EXPECT_EQ(back, value);
        EXPECT_EQ(std::signbit(back), std::signbit(value));
    }
    d.setDouble(QStringLiteral("r"), std::nan(""));
    EXPECT_TRUE(std::isnan(*d.real(QStringLiteral("r"))));

    const QByteArray bytes("\0\x01\xfe\xff", 4);
    d.setData(QStringLiteral("bytes"), bytes);
    EXPECT_EQ(d.data(QStringLiteral("bytes")), bytes);
    d.setString(QStringLiteral("text"), QStringLiteral("Grüße 👨‍👩‍👧"));
    EXPECT_EQ(d.string(QStringLiteral("text")), QStringLiteral("Grüße 👨‍👩‍👧"));
    d.setBool(QStringLiteral("on"), true);
    EXPECT_EQ(d.boolean(QStringLiteral("on")), true);

    // An invalid date cannot be stored, so it clears the key instead.
    d.setDate(QStringLiteral("when"), QDateTime());
    EXPECT_FALSE(d.contains(QStringLiteral("when")));
}

TEST_F(UserDefaultsTest, KeysMayHoldAnyCharacterAndPrefixesAreLiteral)
{
    UserDefaults d(QStringLiteral(":memory:"));
    const QStringList keys = {QStringLiteral("it's"),
                              QStringLiteral("say \"hi\""),
                              QStringLiteral("100%"),
                              QStringLiteral("100x"),
                              QStringLiteral("a_b"),
                              QStringLiteral("axb"),
                              QStringLiteral("ключ 🔑"),
                              QStringLiteral("x'; DROP TABLE defaults; --"),
                              QStringLiteral("cachedSignals_imap_1")};
    for (const QString& key : keys)
        d.setString(key, key);
    for (const QString& key : keys)
        EXPECT_EQ(d.string(key), key) << key.toStdString();

    // "%" and "_" are plain characters in a prefix, not wildcards.
    EXPECT_EQ(d.keys(QStringLiteral("100%")), QStringList{QStringLiteral("100%")});
    EXPECT_EQ(d.keys(QStringLiteral("a_")), QStringList{QStringLiteral("a_b")});
    d.removeWithPrefix(QStringLiteral("a_"));
    EXPECT_FALSE(d.contains(QStringLiteral("a_b")));
    EXPECT_TRUE(d.contains(QStringLiteral("axb")));
    d.removeWithPrefix(QStringLiteral("ключ"));
    EXPECT_FALSE(d.contains(QStringLiteral("ключ 🔑")));
    EXPECT_EQ(d.keys().size(), keys.size() - 2);
}

TEST_F(UserDefaultsTest, StandardStoreLivesInTheDataFolderAndSurvivesReopening)
{
    UserDefaults::standard().setInteger(QStringLiteral("launches"), 3);
    UserDefaults::standard().setDate(QStringLiteral("lastActiveTimestamp"),
                                     QDateTime::fromMSecsSinceEpoch(1772958896789, Qt::UTC));
    const QString file = AppPaths::dataFile(QStringLiteral("defaults.sqlite"));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(file.startsWith(root()));

    UserDefaults reopened(file);
    EXPECT_EQ(reopened.integer(QStringLiteral("launches")), 3);
    EXPECT_EQ(reopened.date(QStringLiteral("lastActiveTimestamp"))->toMSecsSinceEpoch(),
              1772958896789);

    // Another folder means another, empty store.
    QTemporaryDir other;
    AppPaths::setRootOverride(other.path());
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("launches")));
}

TEST_F(UserDefaultsTest, DamagedFileIsMovedAsideAndAFreshStoreOpened)
{
    const QString file = path(QStringLiteral("defaults.sqlite"));
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();

    UserDefaults defaults(file);
    defaults.setString(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(defaults.string(QStringLiteral("k")), QStringLiteral("v"));
    const QStringList aside =
        QDir(root()).entryList({QStringLiteral("defaults.sqlite.damaged-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QDir(root()).filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(4096, 'x'));
}

TEST_F(UserDefaultsTest, TransactionWritesAllOrNothingAndTheQuietFaceNeverThrows)
{
    const QString file = path(QStringLiteral("defaults.sqlite"));
    UserDefaults defaults(file);
    defaults.transaction([&] {
        defaults.setData(QStringLiteral("cache"), "old");
        defaults.setInteger(QStringLiteral("cache_at"), 1);
    });

    // The second write of the pair fails: the first one must not land alone.
    SqliteDatabase(file).exec(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON defaults WHEN NEW.key = 'cache_at' "
                       "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
    EXPECT_THROW(defaults.transaction([&] {
        defaults.setData(QStringLiteral("cache"), "new");
        defaults.setInteger(QStringLiteral("cache_at"), 2);
    }),
                 SqliteError);
    EXPECT_EQ(defaults.data(QStringLiteral("cache")), QByteArray("old"));

    test::LogCapture log;
    EXPECT_FALSE(defaults.tryTransaction(QStringLiteral("the cache"), [&] {
        defaults.setData(QStringLiteral("cache"), "new");
        defaults.setInteger(QStringLiteral("cache_at"), 2);
    }));
    EXPECT_TRUE(log.contains(QStringLiteral("Could not save the cache: storage: ")));
    EXPECT_EQ(defaults.data(QStringLiteral("cache")), QByteArray("old"));
    EXPECT_EQ(defaults.integer(QStringLiteral("cache_at")), 1);

    // A failure thrown by the caller's own code rolls back the same way.
    EXPECT_FALSE(defaults.tryTransaction(QStringLiteral("the cache"), [&] {
        defaults.setData(QStringLiteral("cache"), "new");
        throw std::runtime_error("encoding failed");
    }));
    EXPECT_EQ(defaults.data(QStringLiteral("cache")), QByteArray("old"));
}
