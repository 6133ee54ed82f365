#pragma once

#include <ctime>

namespace ovra::test {

/// CPU time spent by the calling thread since start(): a bound on work that a loaded machine
/// (many test processes at once) does not stretch the way it stretches wall time. With
/// CLOCK_PROCESS_CPUTIME_ID, the time of every thread of the process (worker pools included).
class ThreadCpuTimer
{
public:
    explicit ThreadCpuTimer(clockid_t clock = CLOCK_THREAD_CPUTIME_ID) : m_clock(clock)
    {
        m_start = now();
    }
    long long elapsedMs() const { return elapsedNs() / 1'000'000; }
    long long elapsedNs() const { return now() - m_start; }

private:
    long long now() const
    {
        timespec t{};
        clock_gettime(m_clock, &t);
        return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
    }

    clockid_t m_clock;
    long long m_start;
};

} // namespace ovra::test
