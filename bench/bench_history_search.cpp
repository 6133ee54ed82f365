// The History search over 50,000 held items: what one keystroke costs from the typed text to
// the published results (the matching runs on a worker thread), for a word typed letter by
// letter and for a text that matches nothing, so every item is scanned. The baseline is one
// pass over the same 50,000 titles, snippets and participants.
#include "BenchFigures.h"
#include "Clock.h"
#include "DecisionLedger.h"
#include "HistoryViewModel.h"
#include "PersistenceController.h"
#include "QuietBenchmarkMain.h"
#include "Signal.h"
#include "UrlOpener.h"
#include "UserDefaults.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

using namespace ovra;
using namespace ovra::bench;

constexpr int kItems = 50000;
constexpr int kCaches = 5;
const QDateTime kStart = QDateTime(QDate(2026, 1, 5), QTime(8, 0), Qt::UTC);

const QStringList kSubjects{
    QStringLiteral("Re: quarterly numbers for the board"),
    QStringLiteral("Contract renewal - signature needed"),
    QStringLiteral("Lunch on Thursday?"),
    QStringLiteral("Design review notes and follow-ups"),
    QStringLiteral("#launch: can you confirm the date"),
    QStringLiteral("Invoice 2026-0142 from Northwind"),
    QStringLiteral("Planning session"),
    QStringLiteral("Your flight itinerary has changed"),
};
const QStringList kPeople{QStringLiteral("Bea Lund"), QStringLiteral("Carl Ek"),
                          QStringLiteral("Dana Holm"), QStringLiteral("Åsa Öberg"),
                          QStringLiteral("priya@partner.example")};

Signal heldSignal(int i)
{
    Signal s;
    s.key = DecisionKey{SignalSource::imap, QStringLiteral("account-%1").arg(i % kCaches),
                        QStringLiteral("msg-%1").arg(i), std::nullopt};
    s.source = s.key.source;
    s.title = kSubjects[i % kSubjects.size()] + QStringLiteral(" #%1").arg(i);
    s.snippet = QStringLiteral("Hi, could you take a look at the attached draft before Friday? "
                               "Let me know if anything is missing. (%1)")
                    .arg(i);
    s.participants = {kPeople[i % kPeople.size()], kPeople[(i + 2) % kPeople.size()]};
    s.timestamp = kStart.addSecs(qint64(i) * 90);
    s.url = QUrl(QStringLiteral("https://mail.example.com/m/%1").arg(i));
    s.sourceId = s.key.primaryId;
    return s;
}

struct Held
{
    PersistenceController store{QStringLiteral(":memory:")};
    DecisionLedger ledger{store, Clock::system()};
    UserDefaults defaults{QStringLiteral(":memory:")};
    UrlOpener opener{[](const QUrl&) { return true; }};

    Held()
    {
        std::vector<QList<Signal>> caches(kCaches);
        for (int i = 0; i < kItems; ++i)
            caches[size_t(i % kCaches)].append(heldSignal(i));
        for (int c = 0; c < kCaches; ++c)
            defaults.setData(QStringLiteral("cachedSignals_imap_%1").arg(c),
                             QJsonDocument(Signal::listToJson(caches[size_t(c)]))
                                 .toJson(QJsonDocument::Compact));
        // Every tenth item decided, so results carry decisions.
        for (int i = 0; i < kItems; i += 10) {
            Decision d;
            d.id = QUuid::createUuid();
            d.key = heldSignal(i).key;
            d.type = DecisionType::done;
            d.timestamp = kStart.addSecs(qint64(i) * 90 + 60);
            d.signalTitle = heldSignal(i).title;
            ledger.apply(d);
        }
    }
};

Held& held()
{
    static Held h;
    return h;
}

// One keystroke: from the changed text to the published results, the event loop running.
double keystroke(HistoryViewModel& vm, const QString& text)
{
    const Stopwatch watch;
    QEventLoop loop;
    const auto done =
        QObject::connect(&vm, &HistoryViewModel::searchResultsChanged, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    vm.searchFor(text);
    loop.exec();
    QObject::disconnect(done);
    return watch.elapsed().wallMs;
}

// The floor: reading every folded text once, as a scan that cannot stop early must.
double rawScan(const HeldItemIndex& index)
{
    const Stopwatch watch;
    qsizetype hits = 0;
    for (const HeldItemIndex::Item& item : index.items()) {
        hits += item.foldedTitle.count(u'\x1') + item.foldedSnippet.count(u'\x1');
        for (const QString& p : item.foldedParticipants)
            hits += p.count(u'\x1');
    }
    benchmark::DoNotOptimize(hits);
    return watch.elapsed().wallMs;
}

double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + qsizetype(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Typing "northwind" and then a text found nowhere, letter by letter.
void BM_SearchPerKeystroke(benchmark::State& state)
{
    Held& h = held();
    HistoryViewModel vm(h.ledger, h.defaults, Clock::system(), h.opener);
    // The first search reads and folds the held items; each visit to the screen does it once.
    const Stopwatch first;
    keystroke(vm, QStringLiteral("x"));
    const double indexMs = first.elapsed().wallMs;
    std::vector<double> typed;
    std::vector<double> unmatched;
    std::vector<double> raw;
    const QString word = QStringLiteral("northwind");
    const QString nothing = QStringLiteral("zqxjkv");
    for (auto _ : state) {
        for (qsizetype n = 1; n <= word.size(); ++n)
            typed.push_back(keystroke(vm, word.left(n)));
        for (qsizetype n = 1; n <= nothing.size(); ++n)
            unmatched.push_back(keystroke(vm, nothing.left(n)));
    }
    if (vm.searchResults().size() != 0)
        state.SkipWithError("a text found nowhere returned results");
    {
        // The same items as the view model holds.
        QList<QByteArray> caches;
        for (int c = 0; c < kCaches; ++c)
            caches.append(*h.defaults.data(QStringLiteral("cachedSignals_imap_%1").arg(c)));
        const HeldItemIndex built = HeldItemIndex::build(caches, {});
        for (int i = 0; i < 9; ++i)
            raw.push_back(rawScan(built));
    }
    const double typedMs = median(typed);
    const double unmatchedMs = median(unmatched);
    const double rawMs = median(raw);
    state.counters["index_ms"] = indexMs;
    state.counters["typed_ms"] = typedMs;
    state.counters["unmatched_ms"] = unmatchedMs;
    state.counters["raw_scan_ms"] = rawMs;
    state.counters["x_raw_scan"] = unmatchedMs / rawMs;
    state.counters["load"] = loadAverage();
    recordFigure("history search, 50,000 held items, per keystroke (word)", typedMs, "ms",
                 typedMs / rawMs, "< 16 ms (one frame)", typedMs < 16);
    recordFigure("history search, 50,000 held items, per keystroke (no match)", unmatchedMs, "ms",
                 unmatchedMs / rawMs, "< 16 ms (one frame)", unmatchedMs < 16);
}
BENCHMARK(BM_SearchPerKeystroke)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return ovra::bench::runQuietly(argc, argv);
}
