#include "common/patience.h"

#include "forms/forms.h"

namespace common {

bool transient_refusal(platform::Result r) {
    return r == platform::code::access_denied || r == platform::code::sharing_violation ||
           r == platform::code::lock_violation;
}

Wait windows_alive_wait(RunContext& ctx) {
    return [&ctx](std::uint32_t ms) { ctx.app.wait_ms(static_cast<std::int32_t>(ms)); };
}

platform::Result with_patience(const std::function<platform::Result()>& op, const Wait& wait) {
    platform::Result r = op();
    if (!wait) return r;
    for (std::uint32_t ms : patience_waits_ms) {
        if (!transient_refusal(r)) break;
        wait(ms);
        r = op();
    }
    return r;
}

}  // namespace common
