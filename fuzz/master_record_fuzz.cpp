// libFuzzer target: any bytes as "stamm.dat", for the conversion and the dump.
#include <cstdio>
#include <cstdlib>

#include "fuzz/keep_reports.h"
#include "fuzz/conversion_core.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::keep_reports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static conversion_fuzz::MasterRecordHarness harness;
    const conversion_fuzz::RunOutcome o = harness.run(data, size);
    if (!o.violation.empty()) {
        std::fprintf(stderr, "master record: %s\n", o.violation.c_str());
        std::abort();
    }
    return 0;
}
