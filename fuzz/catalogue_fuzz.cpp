// libFuzzer target: any bytes as the text catalogue, compiled and as source.
#include <cstdio>
#include <cstdlib>

#include "fuzz/catalogue_core.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static catalogue_fuzz::CatalogueHarness harness;
    const catalogue_fuzz::RunOutcome o = harness.run(data, size);
    if (!o.violation.empty()) {
        std::fprintf(stderr, "text catalogue: %s\n", o.violation.c_str());
        std::abort();
    }
    return 0;
}
