// Keeps the program's windows painted and answering while a step reads a
// lot without a window update of its own (the check of a whole medium or
// backup set, on a slow stick or network share): pending window messages
// are handled as soon as `interval_ms` have passed since the last round, so
// Windows never marks a window as not responding.
#pragma once

#include <cstdint>

#include "common/run_context.h"

namespace common {

inline constexpr std::uint32_t keep_alive_interval_ms = 50;

class KeepAlive {
public:
    explicit KeepAlive(RunContext& ctx, std::uint32_t interval_ms = keep_alive_interval_ms);
    // Called after every piece read; cheap while the interval runs.
    void operator()();
    // Handles the pending messages now (after a change that must be seen at
    // once) and starts the interval again.
    void now();

private:
    RunContext& ctx_;
    std::uint32_t interval_ms_;
    std::uint32_t last_;  // system ticks of the last round: real time, whatever the screen
};

}  // namespace common
