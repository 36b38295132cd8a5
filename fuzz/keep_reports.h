// For targets whose readers print: the sanitizers report to a copy of
// stderr, so muting the readers' output (fuzz_support::QuietOutput) never
// hides a fault found inside them.
#pragma once

#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstdint>

namespace fuzz_support {

inline void keep_reports() {
    const int fd = ::dup(2);
    if (fd >= 0) __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
}

}  // namespace fuzz_support
