// How ovra-server reads the value forms its clients send into stored column values, and tells
// what a stored row takes in memory once read.
#include "JsonNumberText.h"
#include "RestError.h"
#include "RowCodec.h"
#include "RowFootprint.h"
#include "Sqlite.h"

#include <QJsonArray>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator counts what it hands out; GCC ships no header for this.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

using namespace ovra::server;

namespace {
SqlValue stored(ColumnType type, const QJsonValue& value)
{
    const TableDef table{"t", "user_id", {{"c", type}}, {{"c"}}};
    return RowCodec::toSql(table, table.columns.first(), value);
}

/// Bytes allocated and not yet freed, as the allocator counts them.
qint64 allocatedBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

/// `count` times `item`, with commas between, inside `open` and `close`.
QString repeated(const QString& open, const QString& item, int count, const QString& close)
{
    QStringList items(count, item);
    return open + items.join(',') + close;
}
} // namespace

TEST(RowCodec, AcceptedFormsAreStoredInOneCanonicalForm)
{
    struct Case
    {
        const char* name;
        ColumnType type;
        QJsonValue in;
        SqlValue out;
    };
    const QList<Case> cases{
        {"timestamp without zone is UTC", ColumnType::Timestamp, "2026-12-14T09:30:00.250",
         QString("2026-12-14T09:30:00.250+00:00")},
        {"timestamp with Z, whole seconds", ColumnType::Timestamp, "2026-12-14T09:30:00Z",
         QString("2026-12-14T09:30:00.000+00:00")},
        {"timestamp with offset", ColumnType::Timestamp, "2026-12-14T10:30:00.5+01:00",
         QString("2026-12-14T09:30:00.500+00:00")},
        {"timestamp with microseconds", ColumnType::Timestamp, "2026-12-14T09:30:00.123456Z",
         QString("2026-12-14T09:30:00.123+00:00")},
        {"date", ColumnType::Date, "2026-02-03", QString("2026-02-03")},
        {"upper-case uuid", ColumnType::Uuid, "6F9619FF-8B86-D011-B42D-00CF4FC964FF",
         QString("6f9619ff-8b86-d011-b42d-00cf4fc964ff")},
        {"nil uuid", ColumnType::Uuid, "00000000-0000-0000-0000-000000000000",
         QString("00000000-0000-0000-0000-000000000000")},
        {"integer at 2^53", ColumnType::Integer, 9007199254740992.0, qint64(9007199254740992)},
        {"integer beyond 2^53 as text", ColumnType::Integer, "9007199254740993",
         qint64(9007199254740993)},
        {"boolean", ColumnType::Boolean, true, qint64(1)},
        {"integer", ColumnType::Integer, 993, qint64(993)},
        {"text array keeps order", ColumnType::TextArray, QJsonArray{"b", "a"},
         QString(R"(["b","a"])")},
        {"json object", ColumnType::Json, QJsonObject{{"k", "v"}}, QString(R"({"k":"v"})")},
        {"json string stays a string", ColumnType::Json, "x", QString(R"("x")")},
        {"null", ColumnType::Text, QJsonValue::Null, SqlValue{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stored(c.type, c.in), c.out) << c.name;
}

TEST(RowCodec, ValuesOfTheWrongFormAreRefused)
{
    struct Case
    {
        const char* name;
        ColumnType type;
        QJsonValue in;
    };
    const QList<Case> cases{
        {"uuid with braces", ColumnType::Uuid, "{6f9619ff-8b86-d011-b42d-00cf4fc964ff}"},
        {"not a uuid", ColumnType::Uuid, "1' OR '1'='1"},
        {"not a timestamp", ColumnType::Timestamp, "yesterday"},
        {"fractional integer", ColumnType::Integer, 1.5},
        {"integer beyond int8", ColumnType::Integer, 1e19},
        {"integer at 2^63", ColumnType::Integer, 9223372036854775808.0},
        {"integer beyond 2^53 that JSON may have rounded", ColumnType::Integer, 9007199254740994.0},
        {"uuid without dashes", ColumnType::Uuid, "6f9619ff8b86d011b42d00cf4fc964ff"},
        {"number as boolean", ColumnType::Boolean, 1},
        {"array with a number", ColumnType::TextArray, QJsonArray{"a", 1}},
        {"object as text", ColumnType::Text, QJsonObject{}},
    };
    for (const Case& c : cases)
        EXPECT_THROW(stored(c.type, c.in), RestError) << c.name;
}

TEST(JsonNumberText, TakesTheLiteralsOfEachRowsOwnMembersOnly)
{
    using Row = QHash<QString, QByteArray>;
    const QByteArray body =
        R"([{"a": 9007199254740993, "s": "}\",{\"b\":1", "m": {"a": 2, "b": [3]},
                                 "n\u0061me": -1.5e3},
                                7, {"b":0}])";
    EXPECT_EQ(JsonNumberText::ofRows(body),
              (QList<Row>{{{"a", "9007199254740993"}, {"name", "-1.5e3"}}, {}, {{"b", "0"}}}));
    EXPECT_EQ(JsonNumberText::ofRows(R"({"x": true, "y": 12})"), (QList<Row>{{{"y", "12"}}}));
}

TEST(JsonNumberText, EndsOnTextThatIsNoJson)
{
    const QByteArray nul(1, '\0');
    const QList<QByteArray> bodies{
        "[" + nul,         R"([{"user_id")" + nul + nul + R"(:"x"}])",
        R"({"a":)" + nul,  "[1," + nul + "]",
        R"([{"a":"\)",     R"({"a")",
        "[" + nul + "{}]", "}]:,",
    };
    for (const QByteArray& body : bodies) {
        // In a child process under an alarm, so that a scan that stands still fails in seconds.
        EXPECT_EXIT(
            {
                alarm(5);
                JsonNumberText::ofRows(body);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << body.toPercentEncoding().constData();
    }
}

// A write counts each row it reads by what the row takes in memory once read, told from its
// stored text before it is parsed: never less than that, whatever a client stored, and not many
// times more.
TEST(RowFootprint, IsAtLeastWhatARowTakesOnceReadAndNotManyTimesMore)
{
    const TableDef table{"t",
                         "user_id",
                         {{"user_id", ColumnType::Uuid},
                          {"name", ColumnType::Text},
                          {"count", ColumnType::Integer},
                          {"data", ColumnType::Json}},
                         {{"user_id"}}};
    struct Case
    {
        const char* name;
        QString text;
        QString data;
    };
    const QString ada = "Ada";
    const QList<Case> cases{
        {"small object", ada, R"({"team":"Acme","services":["mail","calendar"],"n":1})"},
        {"no data", ada, {}},
        {"numbers", ada, repeated("[", "0", 20000, "]")},
        {"strings", ada, repeated("[", R"("a")", 20000, "]")},
        {"empty strings", ada, repeated("[", R"("")", 20000, "]")},
        {"empty arrays", ada, repeated("[", "[]", 20000, "]")},
        {"arrays of one number", ada, repeated("[", "[0]", 10000, "]")},
        {"objects of one member", ada, repeated("[", R"({"a":0})", 10000, "]")},
        {"members", ada,
         [] {
             QStringList members;
             for (int i = 0; i < 10000; ++i)
                 members.append(QStringLiteral("\"%1\":0").arg(i, 0, 36));
             return "{" + members.join(',') + "}";
         }()},
        {"nested", ada, QString(500, '[') + "0" + QString(500, ']')},
        {"long ASCII string", ada, '"' + QString(200000, 'a') + '"'},
        {"long string outside ASCII", ada,
         R"({"note":")" + QString(60000, QChar(0x4E2D)) + QString(1, QChar(0xE9)) + R"("})"},
        {"escapes", ada, '"' + QString("\\u0001").repeated(20000) + '"'},
        {"escapes outside ASCII", ada, '"' + QString("\\u00e9").repeated(20000) + '"'},
        {"long text outside ASCII", QString(100000, 'a') + QChar(0xE9), {}},
    };
    ovra::SqliteDatabase db(":memory:");
    for (const Case& c : cases) {
        ovra::SqliteStatement statement = db.prepare("SELECT ?, ?, ?, ?");
        statement.bind(1, QString("6f9619ff-8b86-d011-b42d-00cf4fc964ff"));
        statement.bind(2, c.text);
        statement.bind(3, 7);
        if (c.data.isNull())
            statement.bindNull(4);
        else
            statement.bind(4, c.data);
        ASSERT_TRUE(statement.step());
        const qint64 footprint = RowFootprint::of(table, statement, 0);
        const qint64 before = allocatedBytes();
        const QJsonObject row = RowCodec::row(table, statement, 0);
        const qint64 held = allocatedBytes() - before;
        ASSERT_FALSE(row.isEmpty());
        EXPECT_GE(footprint, held) << c.name;
        EXPECT_LE(footprint, 4 * held) << c.name << ": " << footprint << " for " << held;
    }
}
