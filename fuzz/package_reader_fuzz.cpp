// libFuzzer target: any bytes as a distribution package (catalogue, then data file).
#include <cstdio>
#include <cstdlib>

#include "fuzz/package_reader_core.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static package_fuzz::ReaderHarness harness;
    const package_fuzz::RunOutcome o = harness.run(data, size);
    if (!o.violation.empty()) {
        std::fprintf(stderr, "package reader: %s\n", o.violation.c_str());
        std::abort();
    }
    return 0;
}
