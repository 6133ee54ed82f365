// Filter and score 10,000 mixed signals the way a sync does, with the AI switch off so
// intents come from the phrase tables.
#include "Clock.h"
#include "FilterPipeline.h"
#include "HttpClient.h"
#include "IntentClassifier.h"
#include "SenderGraph.h"
#include "SignalScorer.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <iostream>
#include <unistd.h>

namespace {

using namespace ovra;

constexpr int kSignals = 10000;
const QDateTime kNow = QDateTime(QDate(2025, 3, 14), QTime(14, 0), Qt::UTC);

const char* const kTitles[] = {
    "Re: quarterly numbers",
    "Can you review the contract?",
    "Lunch tomorrow?",
    "Weekly digest: your saves",
    "Following up on the invoice",
    "Flash sale ends tonight",
    "Design sync",
    "FYI: notes from the offsite",
    "Thanks, got it",
    "Your package could not be delivered",
};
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
        Signal s;
        s.source = kSources[i % std::size(kSources)];
        s.key = {s.source, QStringLiteral("account-%1").arg(i % 3), QStringLiteral("id-%1").arg(i),
                 std::nullopt};
        s.title = QString::fromLatin1(kTitles[i % std::size(kTitles)]);
        if (i % 4 != 0)
            s.snippet = QString::fromLatin1(kSnippets[i % std::size(kSnippets)]);
        s.timestamp = kNow.addSecs(-qint64(i % 72) * 1800);
        s.participants = {QStringLiteral("person%1@example%2.com").arg(i % 50).arg(i % 7)};
        s.senderDomain = QStringLiteral("example%1.com").arg(i % 7);
        s.isDM = i % 5 == 0;
        s.isDirectMention = i % 7 == 0;
        s.requiresResponse = i % 3 == 0;
        s.isBulk = i % 29 == 0;
        if (i % 6 == 0)
            s.deadlineDate = kNow.addSecs(qint64(i % 96 - 24) * 3600);
        if (s.source == SignalSource::calendar)
            s.meetingDate = kNow.addSecs(qint64(i % 120 - 10) * 1800);
        s.sourceId = s.key.primaryId;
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

// The scorer writes a line per signal to standard output; the report goes to the original
// stream while those lines are dropped, so terminal speed does not enter the figures.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.ovra.*=false"));
    const int reportFd = dup(STDOUT_FILENO);
    std::ofstream report("/dev/fd/" + std::to_string(reportFd));
    if (!freopen("/dev/null", "w", stdout))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&report);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
