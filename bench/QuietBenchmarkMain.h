#pragma once

// The code under test writes lines to standard output; the report goes to the original stream
// while those lines are dropped, so terminal speed does not enter the figures.

#include <QCoreApplication>
#include <QLoggingCategory>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <unistd.h>

namespace ovra::bench {

/// Runs the registered benchmarks under a Qt application with Ovra's log categories off.
inline int runQuietly(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.ovra.*=false"));
    const int reportFd = dup(STDOUT_FILENO);
    // Written through the duplicated descriptor itself: reopening it by path would start a
    // second file position (or truncate) when the caller redirected output into a file.
    __gnu_cxx::stdio_filebuf<char> reportBuffer(reportFd, std::ios::out);
    std::ostream report(&reportBuffer);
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

} // namespace ovra::bench
