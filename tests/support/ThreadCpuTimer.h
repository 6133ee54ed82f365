#pragma once

#include <ctime>

namespace ovra::test {

/// CPU time spent by the calling thread since start(): a bound on work that a loaded machine
/// (many test processes at once) does not stretch the way it stretches wall time.
class ThreadCpuTimer
{
public:
    ThreadCpuTimer() { m_start = now(); }
    long long elapsedMs() const { return (now() - m_start) / 1'000'000; }

private:
    static long long now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
    }

    long long m_start;
};

} // namespace ovra::test
