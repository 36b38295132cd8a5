// The program folder check that puts the shared run state into its working
// values, and the closing routine every install run ends with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/short_string.h"
#include "common/run_context.h"
#include "setup/setup_state.h"

namespace setup {

// The value of every empty procedure slot.
void do_nothing();

// The hourglass for the whole program.
void begin_busy(common::RunContext& ctx);
void end_busy(common::RunContext& ctx);

// Registers `termination` as termination_hook and as an exit procedure
// (RunState::exit_procedures, run at a normal end of the program), sets
// program_drive from the current directory, finds the program folder, loads
// the text catalogue from \WKORVELTD\TDB, resets the shared state and tests
// for 20,000,000 free bytes. run_ok 1 on success; 0 after its own message.
// `catalogue_file` names the text catalogue when it is read from elsewhere
// than \WKORVELTD\TDB\text.txt (the one that has just arrived under its
// temporary name); `replaced_bytes`, the size of the catalogue it is about to
// replace, counts as free: written in place, the new one would have taken
// that file's room.
void open_program_folder(common::RunContext& ctx, const std::function<void()>& termination,
                         const std::string& catalogue_file = {}, std::uint64_t replaced_bytes = 0);

// Closes the table file, deletes \WKORVELTD\bbb1..bbb100 and the scratch
// file, shows the end screen with `caption` (cut to 80) for two seconds and
// ends the process at once with exit code 0: no finalisation, no exit
// procedure runs.
[[noreturn]] void close_program(common::RunContext& ctx, SetupState& st, const base::ShortString<80>& caption);

// Deletes program_drive + \WKORVELTD\ddd when it exists; failures are ignored.
void delete_work_files(common::RunContext& ctx);

}  // namespace setup
