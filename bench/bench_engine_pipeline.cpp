// One full engine sync over 10,000 signals that twelve fake sources serve from their caches,
// with the AI switch off: the steps, the fan-out, the ledger gate, filters, scoring, session
// order, surfaced records, publication and the focus-item cache.
#include "AttentionEngine.h"
#include "BenchFigures.h"
#include "BenchSignals.h"
#include "Clock.h"
#include "DecisionLedger.h"
#include "FeedbackTracker.h"
#include "FilterPipeline.h"
#include "HttpClient.h"
#include "IntentClassifier.h"
#include "PersistenceController.h"
#include "QuietBenchmarkMain.h"
#include "SenderGraph.h"
#include "SignalScorer.h"
#include "SourceRegistry.h"
#include "UserDefaults.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace ovra;
using namespace ovra::bench;

constexpr int kSources = 12;
const SignalSource kKinds[kSources] = {
    SignalSource::calendar, SignalSource::slack,          SignalSource::message,
    SignalSource::notion,   SignalSource::linear,         SignalSource::outlook,
    SignalSource::imap,     SignalSource::appleReminders, SignalSource::appleCalendar,
    SignalSource::todoist,  SignalSource::appleMail,      SignalSource::ticktick,
};

QList<Signal> signalsOf(int sourceIndex)
{
    QList<Signal> out;
    for (int i = sourceIndex; i < kSignals; i += kSources) {
        Signal s = benchSignal(i, kKinds[sourceIndex], QStringLiteral("account"));
        s.snippet = QStringLiteral("Could you take a look before Friday?");
        out.append(s);
    }
    return out;
}

/// Answers from memory, as a source with a fresh cache does.
class CachedSource : public SignalSourceProtocol
{
public:
    explicit CachedSource(QList<Signal> cached) : m_cached(std::move(cached)) {}
    SignalSource sourceType() const override { return SignalSource::slack; }
    std::optional<QDateTime> lastSyncDate() const override { return kNow; }
    SyncStatus syncStatus() const override { return SyncStatus::ok(); }
    QCoro::Task<QList<Signal>> fetchSignals() override { co_return m_cached; }

private:
    QList<Signal> m_cached;
};

class OneAccount : public AccountSourceFactory
{
public:
    explicit OneAccount(QList<Signal> cached) : m_cached(std::move(cached)) {}
    QList<SourceAccount> accounts() const override { return {SourceAccount{"account"}}; }
    std::shared_ptr<SignalSourceProtocol> makeSource(const SourceAccount&) override
    {
        return std::make_shared<CachedSource>(m_cached);
    }

private:
    QList<Signal> m_cached;
};

class LocalFeature : public LocalSourceFactory
{
public:
    explicit LocalFeature(QList<Signal> cached)
        : m_source(std::make_shared<CachedSource>(std::move(cached)))
    {}
    QCoro::Task<bool> isConnected() override { co_return true; }
    std::optional<QDateTime> lastSyncDate() const override { return kNow; }
    std::shared_ptr<SignalSourceProtocol> source() override { return m_source; }

private:
    std::shared_ptr<SignalSourceProtocol> m_source;
};

struct Services
{
    Services()
    {
        defaults.setBool(QStringLiteral("ai_enabled"), false);
        scorer.setUseIntentClassification(false);
        const SyncProvider providers[] = {SyncProvider::googleCalendar, SyncProvider::slack,
                                          SyncProvider::notion,         SyncProvider::linear,
                                          SyncProvider::microsoft,      SyncProvider::imap,
                                          SyncProvider::todoist,        SyncProvider::tickTick};
        const int providerSource[] = {0, 1, 3, 4, 5, 6, 9, 11};
        for (int i = 0; i < 8; ++i)
            registry.setAccountFactory(providers[i],
                                       std::make_shared<OneAccount>(signalsOf(providerSource[i])));
        const std::pair<LocalSourceKind, int> locals[] = {{LocalSourceKind::messages, 2},
                                                          {LocalSourceKind::appleReminders, 7},
                                                          {LocalSourceKind::appleCalendar, 8},
                                                          {LocalSourceKind::appleMail, 10}};
        for (const auto& [kind, index] : locals)
            registry.setLocalFactory(kind, std::make_shared<LocalFeature>(signalsOf(index)));
        ledger.loadCache();
    }

    QTemporaryDir dir;
    ManualClock clock{kNow, QTimeZone("Europe/Berlin")};
    QNetworkAccessManager manager;
    HttpClient http{&manager};
    UserDefaults defaults{QStringLiteral(":memory:")};
    PersistenceController store{dir.filePath(QStringLiteral("Ovra.sqlite"))};
    DecisionLedger ledger{store, clock};
    SenderGraph graph{dir.filePath(QStringLiteral("sender_graph.json")), clock};
    IntentClassifier classifier{http, defaults, clock, [] { return std::optional<QString>(); },
                                dir.filePath(QStringLiteral("intent_cache.json"))};
    SignalScorer scorer{graph, classifier, clock};
    FilterPipeline filter{clock};
    FeedbackTracker tracker{graph, dir.filePath(QStringLiteral("feedback_events.json")), clock};
    SourceRegistry registry;
    AttentionEngine engine{ledger, filter, scorer, tracker, graph, registry, defaults, clock};
};

QList<Signal> allSignals()
{
    QList<Signal> all;
    all.reserve(kSignals);
    for (int i = 0; i < kSources; ++i)
        all.append(signalsOf(i));
    return all;
}

// What every sync figure is set against: copying the 10,000 signals once.
double copyBaselineMs()
{
    static const double ms = [] {
        const QList<Signal> all = allSignals();
        return medianMs(15, [&all] {
            QList<Signal> copy;
            copy.reserve(all.size());
            for (const Signal& signal : all)
                copy.append(signal);
            benchmark::DoNotOptimize(copy.constData());
        });
    }();
    return ms;
}

constexpr double kBarMs = 100;

TimeSplit timedSync(Services& services)
{
    const Stopwatch watch;
    benchmark::DoNotOptimize(QCoro::waitFor(services.engine.sync()).size());
    return watch.elapsed();
}

void recordSync(const std::string& name, double ms)
{
    recordFigure(name, ms, "ms", ms / copyBaselineMs(), "< 100 ms", ms < kBarMs);
}

// The sync a user waits for after start: each on fresh services, the process's first on its own.
void BM_FirstSync(benchmark::State& state)
{
    TimeSplit total;
    int runs = 0;
    double firstOfProcessMs = -1;
    for (auto _ : state) {
        state.PauseTiming();
        auto services = std::make_unique<Services>();
        state.ResumeTiming();
        const TimeSplit split = timedSync(*services);
        state.PauseTiming();
        if (firstOfProcessMs < 0)
            firstOfProcessMs = split.wallMs;
        total += split;
        ++runs;
        services.reset();
        state.ResumeTiming();
    }
    reportSplit(state, total, runs, copyBaselineMs());
    state.counters["process_first_ms"] = firstOfProcessMs;
    recordSync("first sync of the process, 10,000 signals", firstOfProcessMs);
    recordSync("first sync of fresh services (mean of " + std::to_string(runs) + ")",
               total.wallMs / runs);
}
BENCHMARK(BM_FirstSync)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FullSync(benchmark::State& state)
{
    Services services;
    TimeSplit total;
    int runs = 0;
    double slowestMs = 0;
    for (auto _ : state) {
        const TimeSplit split = timedSync(services);
        total += split;
        slowestMs = std::max(slowestMs, split.wallMs);
        ++runs;
    }
    reportSplit(state, total, runs, copyBaselineMs());
    state.counters["signals"] = kSignals;
    state.counters["slowest_ms"] = slowestMs;
    recordSync("full sync, 10,000 signals (mean of " + std::to_string(runs) + ")",
               total.wallMs / runs);
    recordSync("full sync, slowest of " + std::to_string(runs), slowestMs);
}
BENCHMARK(BM_FullSync)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return ovra::bench::runQuietly(argc, argv);
}
