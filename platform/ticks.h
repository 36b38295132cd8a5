// The millisecond tick counter is 32 bits wide and wraps after 49.7 days;
// an interval is the difference modulo 2^32, never a plain comparison.
#pragma once

#include <cstdint>

namespace platform {

constexpr std::uint32_t ticks_elapsed(std::uint32_t start, std::uint32_t now) {
    return static_cast<std::uint32_t>(now - start);
}

}  // namespace platform
