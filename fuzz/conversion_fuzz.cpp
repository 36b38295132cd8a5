// libFuzzer target: any bytes as "tlndat.dat" and "htlndat.dat" for the conversion.
#include <cstdio>
#include <cstdlib>

#include "fuzz/conversion_core.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static conversion_fuzz::ConversionHarness harness;
    const conversion_fuzz::RunOutcome o = harness.run(data, size);
    if (!o.violation.empty()) {
        std::fprintf(stderr, "participant conversion: %s\n", o.violation.c_str());
        std::abort();
    }
    return 0;
}
