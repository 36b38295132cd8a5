// Windows answers 5 (access denied), 32 (sharing) or 33 (lock violation)
// while another program (a virus scanner, the search indexer, a backup
// agent) looks at a file that has just been written. A rename, link, delete
// or open for writing that meets such a refusal is tried again for about
// two seconds before its answer counts.
#pragma once

#include <cstdint>
#include <functional>

#include "common/run_context.h"
#include "platform/system.h"

namespace common {

// True for the answers that may pass when tried again.
bool transient_refusal(platform::Result r);

// The waits between the tries, in milliseconds; they add up to 2000.
inline constexpr std::uint32_t patience_waits_ms[] = {50, 100, 150, 250, 400, 500, 550};

// A wait of so many milliseconds; in the program one that keeps the
// windows answering (RunContext's application), in a tool a plain one.
using Wait = std::function<void(std::uint32_t ms)>;
Wait windows_alive_wait(RunContext& ctx);

// Runs `op` until it answers something else than a transient refusal or
// the waits are used up; its last answer. Without `wait` it runs once.
platform::Result with_patience(const std::function<platform::Result()>& op, const Wait& wait);

}  // namespace common
