// The recent-message read of the local Messages database (the last 48 hours, newest first, at
// most 200) on a synthetic file of 1,000,000 messages, against the bare query it builds on.
#include "BenchFigures.h"
#include "Clock.h"
#include "MessagesDBReader.h"
#include "QuietBenchmarkMain.h"
#include "Sqlite.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace ovra;
using namespace ovra::bench;

constexpr int kMessages = 1000000;
constexpr int kHandles = 5000;
constexpr int kChats = 2000;
const QDateTime kNow(QDate(2026, 3, 10), QTime(18, 0), Qt::UTC);

// One message a minute back from now, nanosecond dates, each in a chat of two or three.
QString seededDatabase(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("chat.db"));
    SqliteDatabase db(path);
    db.exec(QStringLiteral(
        "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, guid TEXT, text TEXT, date INTEGER, "
        "is_from_me INTEGER, handle_id INTEGER);"
        "CREATE INDEX message_idx_date ON message(date);"
        "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT);"
        "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY, chat_identifier TEXT, display_name TEXT);"
        "CREATE TABLE chat_handle_join (chat_id INTEGER, handle_id INTEGER);"
        "CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER);"
        "CREATE INDEX chat_message_join_idx ON chat_message_join(message_id);"
        "CREATE INDEX chat_handle_join_idx ON chat_handle_join(chat_id);"));
    SqliteTransaction transaction(db);
    for (int h = 1; h <= kHandles; ++h)
        db.prepare(QStringLiteral("INSERT INTO handle VALUES (?, ?)"))
            .bind(1, qint64(h))
            .bind(2, QStringLiteral("+1555%1").arg(h, 7, 10, QLatin1Char('0')))
            .run();
    for (int c = 1; c <= kChats; ++c) {
        db.prepare(QStringLiteral("INSERT INTO chat VALUES (?, ?, '')"))
            .bind(1, qint64(c))
            .bind(2, QStringLiteral("chat%1").arg(c))
            .run();
        for (int member = 0; member < 2 + c % 2; ++member)
            db.prepare(QStringLiteral("INSERT INTO chat_handle_join VALUES (?, ?)"))
                .bind(1, qint64(c))
                .bind(2, qint64((c * 3 + member) % kHandles + 1))
                .run();
    }
    const qint64 nowNs =
        QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).secsTo(kNow) * 1'000'000'000LL;
    SqliteStatement message =
        db.prepare(QStringLiteral("INSERT INTO message VALUES (?, ?, ?, ?, 0, ?)"));
    SqliteStatement join =
        db.prepare(QStringLiteral("INSERT INTO chat_message_join VALUES (?, ?)"));
    for (int row = 1; row <= kMessages; ++row) {
        message.bind(1, qint64(row))
            .bind(2, QStringLiteral("g%1").arg(row))
            .bind(3, QStringLiteral("could you check the numbers for %1 today?").arg(row))
            .bind(4, nowNs - qint64(kMessages - row) * 60'000'000'000LL)
            .bind(5, qint64(row % kHandles + 1))
            .run();
        message.reset();
        join.bind(1, qint64(row % kChats + 1)).bind(2, qint64(row)).run();
        join.reset();
    }
    transaction.commit();
    return path;
}

const QString& databasePath()
{
    static QTemporaryDir dir;
    static const QString path = seededDatabase(dir);
    return path;
}

QString sameHandle(const QString& handle)
{
    return handle;
}

// The floor: the newest 200 rows by date, with no join, no unit rule and no record building.
void BM_NewestRowsBaseline(benchmark::State& state)
{
    SqliteDatabase db(databasePath(), SqliteDatabase::Mode::ReadOnly);
    for (auto _ : state) {
        SqliteStatement rows = db.prepare(
            QStringLiteral("SELECT ROWID, text, date FROM message ORDER BY date DESC LIMIT 200"));
        qsizetype characters = 0;
        while (rows.step())
            characters += rows.text(1).size();
        benchmark::DoNotOptimize(characters);
    }
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_NewestRowsBaseline)->Unit(benchmark::kMillisecond);

void BM_RecentMessages(benchmark::State& state)
{
    ManualClock clock(kNow, QTimeZone::utc());
    MessagesDBReader reader(databasePath(), clock, sameHandle);
    if (reader.openConnection().kind() != LocalFeatureStatus::Kind::ready) {
        state.SkipWithError("database did not open");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.fetchRecentMessages(48, 200).size());
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_RecentMessages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return ovra::bench::runQuietly(argc, argv);
}
