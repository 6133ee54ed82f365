// Costs of Platform helpers that run once per record in a sync: form encoding of request
// bodies and lenient parsing of back-end timestamps, each over 10,000 values.
#include "HttpClient.h"
#include "Json.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <benchmark/benchmark.h>

namespace {

constexpr int kValues = 10000;

QList<QPair<QString, QString>> formPairs()
{
    QList<QPair<QString, QString>> pairs;
    pairs.reserve(kValues);
    for (int i = 0; i < kValues; ++i) {
        pairs.append({QStringLiteral("field_%1").arg(i),
                      QStringLiteral("value %1 with +&= and Zoë/%2").arg(i).arg(i * 7)});
    }
    return pairs;
}

QStringList timestamps()
{
    // The shapes the back end sends: fraction or none, "Z" or an offset.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    QStringList out;
    out.reserve(kValues);
    for (int i = 0; i < kValues; ++i) {
        const QDateTime t = start.addSecs(qint64(i) * 97);
        switch (i % 3) {
        case 0:
            out.append(t.toString(Qt::ISODate));
            break;
        case 1:
            out.append(t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
                       QStringLiteral("123+00:00"));
            break;
        default:
            out.append(t.toOffsetFromUtc(-5 * 3600).toString(Qt::ISODate));
            break;
        }
    }
    return out;
}

void formEncode10k(benchmark::State& state)
{
    const auto pairs = formPairs();
    for (auto _ : state)
        benchmark::DoNotOptimize(ovra::HttpClient::formEncode(pairs));
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(formEncode10k)->Unit(benchmark::kMillisecond);

void parseTimestamps10k(benchmark::State& state)
{
    const QStringList texts = timestamps();
    for (auto _ : state) {
        int parsed = 0;
        for (const QString& text : texts)
            parsed += ovra::json::parseTimestamp(text).has_value();
        if (parsed != kValues)
            state.SkipWithError("a timestamp did not parse");
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(parseTimestamps10k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
