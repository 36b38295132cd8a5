// libFuzzer target: any bytes as a backup set (catalogue, then data file).
#include <cstdio>
#include <cstdlib>

#include "fuzz/backup_reader_core.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static backup_fuzz::ReaderHarness harness;
    const backup_fuzz::RunOutcome o = harness.run(data, size);
    if (!o.violation.empty()) {
        std::fprintf(stderr, "backup reader: %s\n", o.violation.c_str());
        std::abort();
    }
    return 0;
}
