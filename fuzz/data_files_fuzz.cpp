// libFuzzer target: any bytes as "tlndat.dat" and its four index files.
#include <cstdio>
#include <cstdlib>

#include "fuzz/keep_reports.h"
#include "fuzz/data_files_core.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::keep_reports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static data_files_fuzz::DataFilesHarness harness;
    const data_files_fuzz::RunOutcome o = harness.run(data, size);
    if (!o.violation.empty()) {
        std::fprintf(stderr, "participant files: %s\n", o.violation.c_str());
        std::abort();
    }
    return 0;
}
