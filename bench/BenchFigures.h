#pragma once

// What every benchmark reports beside Google Benchmark's own lines: its ratio to a baseline
// measured in the same run, where a sync's wall time went, and the figures with bars that
// scripts/bench gathers into its closing table.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace ovra::bench {

/// The one-minute load average, read beside each figure: the machine is shared.
inline double loadAverage()
{
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

/// Wall time split into time on the CPU, time waiting for a CPU (run queue) and the rest,
/// which is time the thread slept or blocked (I/O, locks, timers).
struct TimeSplit
{
    double wallMs = 0;
    double cpuMs = 0;
    double runQueueMs = 0;
    long voluntarySwitches = 0;

    double blockedMs() const { return std::max(0.0, wallMs - cpuMs - runQueueMs); }
    TimeSplit& operator+=(const TimeSplit& o)
    {
        wallMs += o.wallMs;
        cpuMs += o.cpuMs;
        runQueueMs += o.runQueueMs;
        voluntarySwitches += o.voluntarySwitches;
        return *this;
    }
};

class Stopwatch
{
public:
    Stopwatch() : m_start(now()) {}
    TimeSplit elapsed() const
    {
        const Sample end = now();
        return {(end.wall - m_start.wall) / 1e6, (end.cpu - m_start.cpu) / 1e6,
                (end.runQueue - m_start.runQueue) / 1e6, end.voluntary - m_start.voluntary};
    }

private:
    struct Sample
    {
        double wall;     // ns
        double cpu;      // ns, this thread
        double runQueue; // ns this thread waited for a CPU while runnable
        long voluntary;  // times this thread gave up the CPU to wait
    };
    static Sample now()
    {
        Sample s{};
        s.wall = double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        s.cpu = double(cpu.tv_sec) * 1e9 + double(cpu.tv_nsec);
        // schedstat: time on the CPU, time waiting on a run queue, time slices (ns).
        double onCpu = 0;
        std::ifstream("/proc/thread-self/schedstat") >> onCpu >> s.runQueue;
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        s.voluntary = usage.ru_nvcsw;
        return s;
    }
    Sample m_start;
};

/// Median wall time of `runs` calls of `work`, in milliseconds.
template <typename Work> double medianMs(int runs, Work&& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const Stopwatch watch;
        work();
        times.push_back(watch.elapsed().wallMs);
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[size_t(runs / 2)];
}

/// Sets the counters of `total` over `count` runs: the mean wall time and its split, and the
/// wall time as a multiple of `baselineMs`.
inline void reportSplit(benchmark::State& state, const TimeSplit& total, int count,
                        double baselineMs)
{
    const double n = std::max(count, 1);
    state.counters["wall_ms"] = total.wallMs / n;
    state.counters["cpu_ms"] = total.cpuMs / n;
    state.counters["runq_ms"] = total.runQueueMs / n;
    state.counters["blocked_ms"] = total.blockedMs() / n;
    state.counters["waits"] = double(total.voluntarySwitches) / n;
    state.counters["baseline_ms"] = baselineMs;
    state.counters["x_baseline"] = total.wallMs / n / baselineMs;
    state.counters["load"] = loadAverage();
}

/// A line of the closing table of scripts/bench (written to the file named by
/// OVRA_BENCH_FIGURES): the figure, its value, the value as a multiple of its baseline, the
/// bar, whether it was met and the load when it was taken.
inline void recordFigure(const std::string& name, double value, const std::string& unit,
                         double xBaseline, const std::string& bar, bool met)
{
    const char* path = std::getenv("OVRA_BENCH_FIGURES");
    if (!path || !*path)
        return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\t%.1f %s\t%.2f\t%s\t%s\t%.1f\n", name.c_str(), value, unit.c_str(),
                     xBaseline, bar.c_str(), met ? "met" : "NOT met", loadAverage());
        std::fclose(file);
    }
}

} // namespace ovra::bench
