// What the installer keeps beside the program's shared run state: the
// drives found with an installation, the chooser's pick, the guard's mutex
// and the end screen's screen test.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/short_string.h"
#include "platform/system.h"

namespace setup {

// The program folder at the root of a drive.
inline constexpr const char* program_folder = "\\WKORVELTD";
inline constexpr std::string_view product_name = "KORVELT";
inline constexpr const char* program_folder_name = "WKORVELTD";
inline constexpr std::size_t max_found_drives = 10;

// How the install run ended, as far as the run itself knows it. SETUP.EXE
// never reads it (it ends with 0 in every case); the unattended installer
// turns it into its exit code.
enum class RunOutcome {
    none,                // no run started (cancelled in the setup window, or still running)
    installed,           // text 32 shown
    program_running,     // the guard found a guarded program
    wrong_drive,         // "Ungültige Laufwerkbezeichnung"
    too_little_space,    // the space test of the run
    medium_folder_too_long,  // the medium's folder leaves no room for its files' names
    extraction_stopped,  // the extraction (or the folder tree before it) stopped and reported
    restore_failed,      // the restore ended without restoring
    conversion_stopped,  // the conversion refused the data
};

struct SetupState {
    // Positions 1..10 as the chooser counts them; position 0 stays empty.
    std::array<base::ShortString<1>, max_found_drives + 1> found_drives{};
    std::uint8_t found_drive_count = 0;
    std::uint8_t chosen_drive_index = 0;  // 0 while nothing is picked
    // The most recently created guard mutex; closed by the module finalisation.
    platform::MutexHandle instance_mutex;
    // Length of the folder the setup was started from, as Windows shows it
    // and before setup_source_dir cuts it to 255: the install run refuses a
    // medium folder too long for its files' paths (medium_folder.h).
    std::size_t source_folder_length = 0;
    // The end screen's test "work area wider than 800", taken at its first
    // creation in the run: -1 not yet, 0 no, 1 yes.
    int end_screen_wide = -1;
    RunOutcome outcome = RunOutcome::none;
};

}  // namespace setup
