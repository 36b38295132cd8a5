#include "common/keep_alive.h"

#include "forms/forms.h"
#include "platform/ticks.h"

namespace common {

KeepAlive::KeepAlive(RunContext& ctx, std::uint32_t interval_ms)
    : ctx_(ctx), interval_ms_(interval_ms), last_(ctx.system.tick_count()) {}

void KeepAlive::operator()() {
    if (platform::ticks_elapsed(last_, ctx_.system.tick_count()) >= interval_ms_) now();
}

void KeepAlive::now() {
    ctx_.app.process_messages();
    last_ = ctx_.system.tick_count();
}

}  // namespace common
