// The libFuzzer entry of one target; OVRA_FUZZ_TARGET names it.
#include "FuzzTarget.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
const ovra::fuzz::FuzzTarget* target = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Time zones and text codecs want an application object, as in the app.
    static QCoreApplication app(*argc, *argv);
    target = ovra::fuzz::findFuzzTarget(OVRA_FUZZ_TARGET);
    if (target == nullptr) {
        std::fprintf(stderr, "no fuzz target named %s\n", OVRA_FUZZ_TARGET);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    target->run(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
