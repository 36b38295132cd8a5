// libFuzzer target: any bytes as the backup counter "ss.dat".
#include <cstdio>
#include <cstdlib>

#include "fuzz/backup_counter_core.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static backup_counter_fuzz::CounterHarness harness;
    const backup_counter_fuzz::RunOutcome o = harness.run(data, size);
    if (!o.violation.empty()) {
        std::fprintf(stderr, "backup counter: %s\n", o.violation.c_str());
        std::abort();
    }
    return 0;
}
