// Filter and score 10,000 mixed signals the way a sync does, with the AI switch off so
// intents come from the phrase tables.
#include "BenchFigures.h"
#include "BenchSignals.h"
#include "Clock.h"
#include "FilterPipeline.h"
#include "HttpClient.h"
#include "IntentClassifier.h"
#include "QuietBenchmarkMain.h"
#include "SenderGraph.h"
#include "SignalScorer.h"
#include "UserDefaults.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace ovra;
using namespace ovra::bench;

const char* const kSnippets[] = {
    "Could you take a look before Friday? The numbers moved again since last week.",
    "Just checking in on the proposal, any update?",
    "Heads up, the deploy window moved to 17:00.",
    "Congratulations, you have won a free gift! Click http://x.example to claim your prize.",
    "Sounds good, see you there.",
};
const SignalSource kSources[] = {SignalSource::gmail,    SignalSource::slack, SignalSource::message,
                                 SignalSource::calendar, SignalSource::imap,  SignalSource::outlook,
                                 SignalSource::todoist,  SignalSource::linear};

QList<Signal> mixedSignals()
{
    QList<Signal> out;
    out.reserve(kSignals);
    for (int i = 0; i < kSignals; ++i) {
        Signal s = benchSignal(i, kSources[i % std::size(kSources)],
                               QStringLiteral("account-%1").arg(i % 3));
        if (i % 4 != 0)
            s.snippet = QString::fromLatin1(kSnippets[i % std::size(kSnippets)]);
        s.senderDomain = QStringLiteral("example%1.com").arg(i % 7);
        s.isBulk = i % 29 == 0;
        out.append(s);
    }
    return out;
}

/// The engine's collaborators over a temporary folder, with the AI switch off.
struct Engine
{
    Engine() { defaults.setBool(QStringLiteral("ai_enabled"), false); }

    QTemporaryDir dir;
    ManualClock clock{kNow, QTimeZone("Europe/Berlin")};
    QNetworkAccessManager manager;
    HttpClient http{&manager};
    UserDefaults defaults{QStringLiteral(":memory:")};
    SenderGraph graph{dir.filePath(QStringLiteral("sender_graph.json")), clock};
    IntentClassifier classifier{http, defaults, clock,
                                [] { return std::optional<QString>(QStringLiteral("sk-unused")); },
                                dir.filePath(QStringLiteral("intent_cache.json"))};
    SignalScorer scorer{graph, classifier, clock};
    FilterPipeline pipeline{clock};
};

QList<Signal> deepCopy(const QList<Signal>& input)
{
    QList<Signal> copy;
    copy.reserve(input.size());
    for (const Signal& signal : input)
        copy.append(signal);
    return copy;
}

// What the figures are set against: copying the 10,000 signals once.
double copyBaselineMs()
{
    static const double ms = [] {
        const QList<Signal> input = mixedSignals();
        return medianMs(15, [&input] { benchmark::DoNotOptimize(deepCopy(input).constData()); });
    }();
    return ms;
}

// The stages as a sync runs them on the list it owns: signals are dropped in place.
QList<Signal> filtered(const FilterPipeline& pipeline, QList<Signal> signalList)
{
    signalList.removeIf([&pipeline](const Signal& s) {
        return pipeline.isHardExcluded(s) ||
               pipeline.resultFor(s).decision == SignalFilterDecision::exclude;
    });
    return signalList;
}

/// Runs `stage` on a fresh list of its own each iteration; the copy is made outside the timing.
template <typename Stage>
TimeSplit timedStages(benchmark::State& state, const QList<Signal>& input, Stage&& stage)
{
    TimeSplit total;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<Signal> owned = deepCopy(input);
        state.ResumeTiming();
        const Stopwatch watch;
        stage(std::move(owned));
        total += watch.elapsed();
        ++runs;
    }
    reportSplit(state, total, runs, copyBaselineMs());
    return total;
}

void BM_Filter(benchmark::State& state)
{
    Engine engine;
    const QList<Signal> input = mixedSignals();
    timedStages(state, input, [&engine](QList<Signal> owned) {
        benchmark::DoNotOptimize(filtered(engine.pipeline, std::move(owned)).size());
    });
}
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Score(benchmark::State& state)
{
    Engine engine;
    const QList<Signal> toScore = filtered(engine.pipeline, mixedSignals());
    state.counters["scored"] = double(toScore.size());
    timedStages(state, toScore, [&engine](QList<Signal> owned) {
        benchmark::DoNotOptimize(
            QCoro::waitFor(engine.scorer.score(std::move(owned), kNow)).size());
    });
}
BENCHMARK(BM_Score)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FilterAndScore(benchmark::State& state)
{
    Engine engine;
    const QList<Signal> input = mixedSignals();
    const TimeSplit total = timedStages(state, input, [&engine](QList<Signal> owned) {
        QList<Signal> toScore = filtered(engine.pipeline, std::move(owned));
        benchmark::DoNotOptimize(
            QCoro::waitFor(engine.scorer.score(std::move(toScore), kNow)).size());
    });
    const double ms = total.wallMs / double(state.iterations());
    recordFigure("filter and score 10,000 signals (mean of " + std::to_string(state.iterations()) +
                     ")",
                 ms, "ms", ms / copyBaselineMs(), "< 25 ms", ms < 25);
}
BENCHMARK(BM_FilterAndScore)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return ovra::bench::runQuietly(argc, argv);
}
