// A month of a large calendar file: 2,000 yearly all-day events and 500 weekly timed series
// that began up to ten years before the window. Every occurrence must be there, within 20 ms,
// and the same ones while every core of the machine is busy. The baseline is the same file
// without its rules: the cost of reading 2,500 events.
#include "BenchFigures.h"
#include "ICalendarFile.h"
#include "QuietBenchmarkMain.h"

#include <QThread>
#include <atomic>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

using namespace ovra;
using namespace ovra::bench;

constexpr int kYearly = 2000;
constexpr int kWeekly = 500;
constexpr double kBarMs = 20;
const QTimeZone kZone("Europe/Berlin");
const QDate kWindowStart(2026, 12, 1);

QDate birthday(int i)
{
    return QDate(2016 + i % 10, 1 + i % 12, 1 + i % 28);
}

QDate firstMeeting(int i)
{
    return QDate(2016, 1, 4).addDays(i % 7 + 7 * (i % 520));
}

/// The calendar; without `recurring` the same events without their rules, as the baseline.
QByteArray calendar(bool recurring)
{
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n";
    for (int i = 0; i < kYearly; ++i)
        text += QStringLiteral("BEGIN:VEVENT\r\nUID:birthday-%1\r\nSUMMARY:Birthday %1\r\n"
                               "DTSTART;VALUE=DATE:%2\r\n%3END:VEVENT\r\n")
                    .arg(i)
                    .arg(birthday(i).toString(QStringLiteral("yyyyMMdd")),
                         recurring ? QStringLiteral("RRULE:FREQ=YEARLY\r\n") : QString())
                    .toUtf8();
    for (int i = 0; i < kWeekly; ++i) {
        const QDateTime start(firstMeeting(i), QTime(8 + i % 10, 30), kZone);
        // Half as most programs write a weekly rule, half with the day spelt out.
        const QString rule =
            i % 2 ? QStringLiteral("FREQ=WEEKLY")
                  : QStringLiteral("FREQ=WEEKLY;BYDAY=") +
                        QStringList{
                            "MO", "TU", "WE", "TH", "FR", "SA", "SU"}[start.date().dayOfWeek() - 1];
        text += QStringLiteral("BEGIN:VEVENT\r\nUID:meeting-%1\r\nSUMMARY:Meeting %1\r\n"
                               "DTSTART;TZID=Europe/Berlin:%2\r\nDURATION:PT45M\r\n"
                               "%3END:VEVENT\r\n")
                    .arg(i)
                    .arg(start.toString(QStringLiteral("yyyyMMdd'T'HHmmss")),
                         recurring ? QStringLiteral("RRULE:") + rule + QStringLiteral("\r\n")
                                   : QString())
                    .toUtf8();
    }
    return text + "END:VCALENDAR\r\n";
}

/// The occurrences the window must hold, counted day by day.
int expectedOccurrences(const QDate& from, const QDate& to)
{
    int n = 0;
    for (QDate d = from; d < to; d = d.addDays(1)) {
        for (int i = 0; i < kYearly; ++i)
            n += birthday(i).month() == d.month() && birthday(i).day() == d.day();
        for (int i = 0; i < kWeekly; ++i)
            n += firstMeeting(i) <= d && firstMeeting(i).dayOfWeek() == d.dayOfWeek();
    }
    return n;
}

QStringList keys(const QList<LocalEvent>& events)
{
    QStringList out;
    for (const LocalEvent& e : events)
        out << e.identifier + u' ' + e.start.toUTC().toString(Qt::ISODate);
    return out;
}

/// Threads that keep every core busy until destroyed.
class BusyCores
{
public:
    BusyCores()
    {
        for (int i = 0; i < 2 * QThread::idealThreadCount(); ++i)
            m_threads.emplace_back(QThread::create([this] {
                while (!m_stop.load(std::memory_order_relaxed)) {
                }
            }));
        for (auto& t : m_threads)
            t->start();
    }
    ~BusyCores()
    {
        m_stop = true;
        for (auto& t : m_threads)
            t->wait();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::unique_ptr<QThread>> m_threads;
};

double medianOf(std::vector<double> times)
{
    std::nth_element(times.begin(), times.begin() + qsizetype(times.size() / 2), times.end());
    return times[times.size() / 2];
}

void BM_MonthOfLargeCalendar(benchmark::State& state)
{
    const auto file =
        ICalendarFile::parse(calendar(true), QStringLiteral("/nonexistent/bench.ics"));
    const auto plain =
        ICalendarFile::parse(calendar(false), QStringLiteral("/nonexistent/plain.ics"));
    if (!file || !plain) {
        state.SkipWithError("the generated calendar did not parse");
        return;
    }
    const ICalendarFile::Context context{LocalCalendar{QStringLiteral("bench"),
                                                       QStringLiteral("Bench"),
                                                       QStringLiteral("/nonexistent")},
                                         kZone,
                                         {}};
    const QDateTime start = kWindowStart.startOfDay(kZone);
    const QDateTime end = kWindowStart.addMonths(1).startOfDay(kZone);
    const int expected = expectedOccurrences(kWindowStart, kWindowStart.addMonths(1));
    QList<LocalEvent> events;
    // CPU time: on a shared machine the wall time also counts the waits for a core.
    std::vector<double> times;
    std::vector<double> wallTimes;
    for (auto _ : state) {
        const Stopwatch watch;
        events = file->events(context, start, end);
        const TimeSplit split = watch.elapsed();
        times.push_back(split.cpuMs);
        wallTimes.push_back(split.wallMs);
    }
    if (events.size() != expected) {
        state.SkipWithError("occurrences are missing or doubled");
        return;
    }
    QList<LocalEvent> loaded;
    {
        const BusyCores busy;
        loaded = file->events(context, start, end);
    }
    if (keys(loaded) != keys(events)) {
        state.SkipWithError("a busy machine changed the occurrences");
        return;
    }
    std::vector<double> baseline;
    for (size_t i = 0; i < times.size(); ++i) {
        const Stopwatch watch;
        benchmark::DoNotOptimize(plain->events(context, start, end));
        baseline.push_back(watch.elapsed().cpuMs);
    }
    const double median = medianOf(times);
    const double baselineMs = medianOf(baseline);
    state.counters["occurrences"] = double(events.size());
    state.counters["cpu_ms"] = median;
    state.counters["wall_ms"] = medianOf(wallTimes);
    state.counters["baseline_ms"] = baselineMs;
    state.counters["load"] = loadAverage();
    recordFigure("calendar month, 2,000 yearly + 500 weekly series, CPU (median of " +
                     std::to_string(times.size()) + ", " + std::to_string(events.size()) +
                     " occurrences, same under load)",
                 median, "ms", median / baselineMs, "< 20 ms", median < kBarMs);
}
BENCHMARK(BM_MonthOfLargeCalendar)->Unit(benchmark::kMillisecond)->Iterations(21);

} // namespace

int main(int argc, char** argv)
{
    return ovra::bench::runQuietly(argc, argv);
}
