#include "common/dialogs.h"

#include <cstdlib>

#include "common/catalogue.h"
#include "common/format.h"

namespace common {
namespace {

void record_stop(RunContext& ctx, std::uint8_t kind, std::int32_t place, std::int32_t code) {
    ctx.state.master_record.set_stop_kind(kind);
    ctx.state.master_record.set_stop_place(place);
    ctx.state.master_record.set_stop_code(static_cast<std::uint16_t>(code & 0xFFFF));
    if (ctx.state.termination_hook) ctx.state.termination_hook();
}

}  // namespace

void check_io(RunContext& ctx, std::int32_t place, platform::Result result) {
    ctx.state.io_status = result;
    if (ctx.state.io_status != 0) io_fatal_stop(ctx, place, ctx.state.io_status);
}

void io_fatal_stop(RunContext& ctx, std::int32_t place, std::int32_t code) {
    base::String255 text = error_text(ctx, 9603);
    text += ' ';
    text += number_text(place, 4);
    text += ':';
    text += number_text(code, 3);
    show_message(ctx, ui_text(ctx, 9929), text, 0);
    record_stop(ctx, 2, place, code);
    ctx.system.exit_process(0);
    std::abort();  // exit_process does not come back
}

void report_stop(RunContext& ctx, std::int32_t number) {
    base::String255 text = error_text(ctx, 9602);
    text += ' ';
    text += number_text(number, 0);
    show_message(ctx, base::String255(), text, 0);
    record_stop(ctx, 4, number, 0);
}

void report_file_stop(RunContext& ctx, std::int32_t place, std::uint16_t file_text, std::uint8_t kind,
                      std::int32_t code) {
    base::String255 text = error_text(ctx, 9604);
    text += ui_text(ctx, file_text);
    text += ' ';
    text += number_text(place, 4);
    text += ':';
    text += number_text(code, 4);
    show_message(ctx, ui_text(ctx, 9930), text, 0);
    record_stop(ctx, kind, place, code);
}

CharSet char_range(unsigned char from, unsigned char to) {
    CharSet s;
    for (unsigned c = from; c <= to; ++c) s.set(c);
    return s;
}

bool first_char_in_set(RunContext& ctx, const base::String255& text, const CharSet& allowed, std::uint16_t help,
                       std::uint16_t error_number) {
    if (!text.empty() && allowed.test(text.at1(1))) return true;
    if (error_number > 0) show_error(ctx, error_number, help);
    return false;
}

}  // namespace common
