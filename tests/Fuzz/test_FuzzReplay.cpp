// Replays every seed and every input that once broke a fuzz target through the same entry point
// the fuzzer drives, in the normal sanitized build: a fault that returns fails here.
#include "FuzzTarget.h"
#include "ThreadCpuTimer.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace ovra::fuzz {

void PrintTo(const FuzzTarget& target, std::ostream* out)
{
    *out << target.name;
}

namespace {

// Far above what any input takes once mended; the slow inputs took from seconds to minutes.
constexpr long long kMaxMillisecondsPerInput = 3000;

QStringList inputsOf(const QString& folder)
{
    QStringList paths;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
        paths.append(file.absoluteFilePath());
    return paths;
}

class FuzzReplay : public ::testing::TestWithParam<FuzzTarget>
{};

TEST_P(FuzzReplay, EverySeedAndFormerCrashRunsCleanAndFast)
{
    const FuzzTarget target = GetParam();
    const QStringList seeds = inputsOf(QStringLiteral(OVRA_FUZZ_DIR "/corpus/") + target.name);
    ASSERT_FALSE(seeds.isEmpty()) << "no seed corpus for " << target.name;
    const QStringList inputs =
        seeds + inputsOf(QStringLiteral(OVRA_FUZZ_DIR "/regressions/") + target.name);
    for (const QString& path : inputs) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = file.readAll();
        const test::ThreadCpuTimer timer;
        target.run(bytes);
        EXPECT_LT(timer.elapsedMs(), kMaxMillisecondsPerInput) << path.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(fuzzTargets()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FuzzCorpora, EveryFolderNamesATarget)
{
    for (const char* kind : {"corpus", "regressions"}) {
        const QDir root(QStringLiteral(OVRA_FUZZ_DIR "/") + QLatin1String(kind));
        for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            EXPECT_NE(findFuzzTarget(name.toUtf8()), nullptr) << kind << "/" << name.toStdString();
    }
}

} // namespace
} // namespace ovra::fuzz
