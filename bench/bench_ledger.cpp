// Costs of the decision ledger at 100,000 stored decisions: reading them all at start-up,
// recording one decision, and listing the decisions since a date.
#include "BenchFigures.h"
#include "Clock.h"
#include "DecisionLedger.h"
#include "Json.h"
#include "PersistenceController.h"
#include "QuietBenchmarkMain.h"
#include "Sqlite.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace ovra;
using namespace ovra::bench;

constexpr int kDecisions = 100000;
const QDateTime kStart = QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);

DecisionKey keyOf(int i)
{
    return {SignalSource::gmail, QStringLiteral("account-%1").arg(i % 5),
            QStringLiteral("thread-%1").arg(i), std::nullopt};
}

// Rows as the ledger writes them, inserted in one transaction so the set-up stays quick.
QString seededStore(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("Ovra.sqlite"));
    PersistenceController store(path);
    SqliteDatabase& db = store.database();
    SqliteTransaction transaction(db);
    SqliteStatement insert = db.prepare(QStringLiteral(
        "INSERT INTO DecisionEntity (decisionId, decisionType, keySource, keyAccountId,"
        " keyPrimaryId, keyStableString, timestamp, signalTitle, signalSnippet, participants)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"));
    for (int i = 0; i < kDecisions; ++i) {
        const DecisionKey key = keyOf(i);
        insert.bind(1, json::uuidString(QUuid::createUuid()))
            .bind(2, QStringLiteral("done"))
            .bind(3, rawValue(key.source))
            .bind(4, key.accountId)
            .bind(5, key.primaryId)
            .bind(6, key.stableString())
            .bind(7, kStart.addSecs(qint64(i) * 60).toMSecsSinceEpoch())
            .bind(8, QStringLiteral("Re: quarterly numbers %1").arg(i))
            .bind(9, QStringLiteral("Could you look at the draft before Friday?"))
            .bind(10, QStringLiteral("[\"ann@example.com\",\"bob@example.com\"]"))
            .run();
        insert.reset();
    }
    transaction.commit();
    return path;
}

const QString& storePath()
{
    static QTemporaryDir dir;
    static const QString path = seededStore(dir);
    return path;
}

// The floor under a load: stepping through the same rows and reading every column as text.
double readRows(PersistenceController& store)
{
    const Stopwatch watch;
    SqliteStatement rows = store.database().prepare(
        QStringLiteral("SELECT rowid, decisionId, decisionType, keySource, keyAccountId,"
                       " keyPrimaryId, keyThreadId, timestamp, snoozeUntil, reminderId,"
                       " signalTitle, signalSnippet, participants FROM DecisionEntity"));
    qsizetype characters = 0;
    while (rows.step()) {
        for (int column = 1; column < 13; ++column)
            characters += rows.text(column).size();
    }
    benchmark::DoNotOptimize(characters);
    return watch.elapsed().wallMs;
}

double loadLedger(const QString& path)
{
    const Stopwatch watch;
    auto store = std::make_unique<PersistenceController>(path);
    auto ledger = std::make_unique<DecisionLedger>(*store, Clock::system());
    ledger->loadCache();
    benchmark::DoNotOptimize(ledger->isCacheLoaded());
    const double ms = watch.elapsed().wallMs;
    // The app never tears its ledger down; freeing 100,000 entries is not part of a load.
    ledger.reset();
    store.reset();
    return ms;
}

void BM_ReadRowsBaseline(benchmark::State& state)
{
    PersistenceController store(storePath());
    for (auto _ : state)
        readRows(store);
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_ReadRowsBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);

// Loads and raw reads alternate, so both see the same machine; the ratio is of their medians.
void BM_LoadLedger(benchmark::State& state)
{
    const QString path = storePath();
    PersistenceController store(path);
    std::vector<double> loads;
    std::vector<double> reads;
    for (auto _ : state) {
        state.PauseTiming();
        reads.push_back(readRows(store));
        state.ResumeTiming();
        loads.push_back(loadLedger(path));
    }
    const auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + qsizetype(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double load = median(loads);
    const double read = median(reads);
    state.counters["load_ms"] = load;
    state.counters["raw_read_ms"] = read;
    state.counters["x_raw_read"] = load / read;
    state.counters["load"] = loadAverage();
    recordFigure("ledger load, 100,000 decisions (median of " + std::to_string(loads.size()) + ")",
                 load, "ms", load / read, "< 2.00 x raw read", load / read < 2.0);
}
BENCHMARK(BM_LoadLedger)->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_ApplyOne(benchmark::State& state)
{
    PersistenceController store(storePath());
    DecisionLedger ledger(store, Clock::system());
    ledger.loadCache();
    int i = 0;
    for (auto _ : state) {
        Decision d;
        d.id = QUuid::createUuid();
        d.key = keyOf(i++ % kDecisions);
        d.type = DecisionType::ignored;
        d.timestamp = QDateTime::currentDateTimeUtc();
        d.signalTitle = QStringLiteral("Re: quarterly numbers");
        d.participants = {QStringLiteral("ann@example.com")};
        benchmark::DoNotOptimize(ledger.apply(d));
    }
}
BENCHMARK(BM_ApplyOne)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_DecisionsSince(benchmark::State& state)
{
    PersistenceController store(storePath());
    DecisionLedger ledger(store, Clock::system());
    ledger.loadCache();
    const QDateTime since = kStart.addSecs(qint64(kDecisions / 2) * 60);
    for (auto _ : state)
        benchmark::DoNotOptimize(ledger.decisions(since).size());
}
BENCHMARK(BM_DecisionsSince)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return ovra::bench::runQuietly(argc, argv);
}
