// Filter and score 10,000 mixed signals the way a sync does, with the AI switch off so
// intents come from the phrase tables.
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

QList<Signal> filtered(const FilterPipeline& pipeline, const QList<Signal>& input)
{
    QList<Signal> kept;
    kept.reserve(input.size());
    for (const Signal& s : input) {
        if (!pipeline.isHardExcluded(s))
            kept.append(s);
    }
    QList<Signal> toScore;
    toScore.reserve(kept.size());
    for (FilterPipeline::Evaluated& e : pipeline.evaluate(kept)) {
        if (e.result.decision != SignalFilterDecision::exclude)
            toScore.append(std::move(e.signal));
    }
    return toScore;
}

void BM_Filter(benchmark::State& state)
{
    Engine engine;
    const QList<Signal> input = mixedSignals();
    for (auto _ : state)
        benchmark::DoNotOptimize(filtered(engine.pipeline, input).size());
}
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond);

void BM_Score(benchmark::State& state)
{
    Engine engine;
    const QList<Signal> toScore = filtered(engine.pipeline, mixedSignals());
    state.counters["scored"] = double(toScore.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(engine.scorer.score(toScore, kNow)).size());
}
BENCHMARK(BM_Score)->Unit(benchmark::kMillisecond);

void BM_FilterAndScore(benchmark::State& state)
{
    Engine engine;
    const QList<Signal> input = mixedSignals();
    for (auto _ : state) {
        const QList<Signal> toScore = filtered(engine.pipeline, input);
        benchmark::DoNotOptimize(QCoro::waitFor(engine.scorer.score(toScore, kNow)).size());
    }
}
BENCHMARK(BM_FilterAndScore)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return ovra::bench::runQuietly(argc, argv);
}
