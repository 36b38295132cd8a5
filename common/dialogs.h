// The program's dialogs and its reports of fatal conditions.
#pragma once

#include <bitset>
#include <cstdint>

#include "base/short_string.h"
#include "common/frage.h"
#include "common/hilfe.h"
#include "common/info.h"
#include "common/run_context.h"
#include "platform/system.h"

namespace common {

// io_status = result; a failure is reported with `place` and the code and
// ends the program (io_fatal_stop).
void check_io(RunContext& ctx, std::int32_t place, platform::Result result);
// Reports the failed file operation (E 9603, title T 9929), records stop kind
// 2, the place and the low 16 bits of the code in the master record, calls
// the termination hook and ends the process with exit code 0.
[[noreturn]] void io_fatal_stop(RunContext& ctx, std::int32_t place, std::int32_t code);
// Reports an inconsistency (E 9602), records stop kind 4, calls the hook and
// returns: the hook decides whether the program ends.
void report_stop(RunContext& ctx, std::int32_t number);
// Reports a failed keyed record file (E 9604 + T file_text, title T 9930),
// records kind, place and code, calls the hook and returns.
void report_file_stop(RunContext& ctx, std::int32_t place, std::uint16_t file_text, std::uint8_t kind,
                      std::int32_t code);

using CharSet = std::bitset<256>;
// The characters from..to (code page 1252 bytes) as a set.
CharSet char_range(unsigned char from, unsigned char to);
// True when the first character of `text` is in `allowed`; otherwise, when
// error_number > 0, shows that error text with `help`. Empty text: false.
bool first_char_in_set(RunContext& ctx, const base::String255& text, const CharSet& allowed, std::uint16_t help,
                       std::uint16_t error_number);

}  // namespace common
