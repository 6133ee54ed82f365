// The notes' Markdown preview: rendering a 100,000-character note full of markup that never
// closes (openers of every kind, brackets without their target), which once made every opener
// scan to the end of the note. The baseline is escaping the same text for rich text, the least
// any rendering must do.
#include "BenchFigures.h"
#include "InlineMarkdown.h"
#include "QuietBenchmarkMain.h"

#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

using namespace ovra;
using namespace ovra::bench;

constexpr qsizetype kLength = 100000;

QString hostileNote()
{
    const QStringList parts = {
        QStringLiteral("**a "),   QStringLiteral("*b "),   QStringLiteral("_c "),
        QStringLiteral("~~d "),   QStringLiteral("[e "),   QStringLiteral("![g]("),
        QStringLiteral("[h](i "), QStringLiteral("\\*j "), QStringLiteral("`k` "),
    };
    QString text;
    for (qsizetype i = 0; text.size() < kLength; ++i)
        text += parts.at(i % parts.size());
    text.truncate(kLength);
    return text;
}

void BM_MarkdownPreview(benchmark::State& state)
{
    const QString note = hostileNote();
    std::vector<double> rendered;
    for (auto _ : state) {
        const Stopwatch watch;
        QString html = inlineMarkdown::toRichText(note);
        benchmark::DoNotOptimize(html);
        rendered.push_back(watch.elapsed().wallMs);
    }
    const double baselineMs = medianMs(9, [&] {
        QString escaped = note.toHtmlEscaped();
        benchmark::DoNotOptimize(escaped);
    });
    std::nth_element(rendered.begin(), rendered.begin() + qsizetype(rendered.size() / 2),
                     rendered.end());
    const double ms = rendered[rendered.size() / 2];
    state.counters["render_ms"] = ms;
    state.counters["baseline_ms"] = baselineMs;
    state.counters["x_baseline"] = ms / baselineMs;
    state.counters["load"] = loadAverage();
    recordFigure("notes Markdown preview, 100,000 characters of unclosed markup", ms, "ms",
                 ms / baselineMs, "< 16 ms (one frame)", ms < 16);
}
BENCHMARK(BM_MarkdownPreview)->Unit(benchmark::kMillisecond)->Iterations(21);

} // namespace

int main(int argc, char** argv)
{
    return ovra::bench::runQuietly(argc, argv);
}
