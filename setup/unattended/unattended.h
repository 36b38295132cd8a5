// The unattended installer (SETUPCMD.EXE): the install run of SETUP.EXE,
// the same code, on the real machine with the headless screen instead of
// windows. Every window that waits takes an answer from a script or a
// defined one; the course of the run is written as korvelt-setup-sim's
// transcript, to standard output and to a log file, line by line; the exit
// code tells the outcome. Options, answers, log and exit codes: README.md.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "forms/headless/headless.h"
#include "platform/system.h"
#include "setup/setup_state.h"

namespace setup::unattended {

// Exit codes of the unattended installer.
namespace exit_code {
inline constexpr int installed = 0;
inline constexpr int wrong_drive = 1;         // bad letter, missing drive, several installations and no /DRIVE
inline constexpr int too_little_space = 2;    // below 20 MB on the target drive
inline constexpr int damaged_medium = 3;      // the package or the checksum file does not match
inline constexpr int extraction_stopped = 4;  // a file could not be written on the target drive
inline constexpr int restore_failed = 5;      // no set, set unreadable, a data file not rebuilt
inline constexpr int conversion_stopped = 6;  // data too old for the conversion, or it stopped
inline constexpr int program_running = 7;     // KORVELT, BRAXOLIN or QUENDA runs
inline constexpr int stopped_otherwise = 8;   // a file error report ended the program, or a window no answer fits
inline constexpr int usage = 9;               // wrong options, unreadable script
}  // namespace exit_code

// What the program around the run knows of its machine.
struct Environment {
    std::string program = "SETUPCMD";
    std::string windows_version;  // for the log's header
    std::string now;              // date and time of the start, for the header
    std::string default_log;      // host path of the log without /LOG
    // The folder the run reads the medium from (made the current directory
    // before the run); empty: the current directory as it is.
    std::string medium_folder;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

struct Options {
    char drive = 0;  // 0: the drive the setup window proposes
    std::string script;
    std::string log;  // host path; empty with no_log
    bool no_log = false;
    bool help = false;
};

// False with `error` set on an option that cannot be read.
bool parse_options(const std::vector<std::string>& args, const Environment& env, Options& opt, std::string& error);
std::string usage_text(const std::string& program);

// The defined answer for a window that waits (form, or nullptr and the text
// of a plain message) when the script has none: false where the run must
// end instead (the chooser of several installations without /DRIVE).
bool default_answer(const forms::Form* form, std::string_view message, char drive, forms::headless::Action& out);

// The exit code of a run that ended with `outcome`; `extraction_step` is the
// step of the extraction's message (0 when none was shown), `phase` the
// last long window that was shown ("Tdatensicherfrm", "Tumsetzroutfrm" or
// empty), for runs ended by a file error report inside them.
int exit_code_for(RunOutcome outcome, int extraction_step, bool space_report, const std::string& phase);
// German name of an exit code, for the log's last line.
std::string outcome_text(int code);

// The whole program: options, header, run, exit code.
int run(platform::System& system, const std::vector<std::string>& args, const Environment& env);

// The simulator's short forms of its script language ("radio N", "row N").
std::string expand_short_forms(const std::string& script);
// The answers a logged run took (its "> ACTION" lines), as a script.
std::string answers_from_log(const std::string& log);

}  // namespace setup::unattended
