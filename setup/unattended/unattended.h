// The unattended installer (SETUPCMD.EXE): the install run of SETUP.EXE,
// the same code, on the real machine with the headless screen instead of
// windows. Every window that waits takes an answer from a script or a
// defined one; the course of the run is written as korvelt-setup-sim's
// transcript, to standard output and to a log file, line by line; the exit
// code tells the outcome. Options, answers, log and exit codes: README.md.
// Texts outside the run (options, paths, the log) are UTF-8; the run itself
// keeps code page 1252.
#pragma once

#include <cstdio>
#include <functional>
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
    std::string computer;         // computer name, for the header
    std::string user;             // user name, for the header
    std::string command_line;     // the whole command line as given, for the header
    // Host path of the log without /LOG, with the date and time of the start
    // in its name; should a file of that name exist, "-2", "-3", ... is added.
    std::string default_log;
    // The folder the run reads the medium from (made the current directory
    // before the run), code page 1252; empty: the current directory as it is.
    std::string medium_folder;
    // The medium's folder (UTF-8) when its name has no code page 1252
    // spelling: the run cannot read it and ends with 9.
    std::string medium_unusable;
    // Opens a host file (UTF-8 path) as fopen does; fopen when not set (the
    // Windows program opens by the wide path).
    std::function<std::FILE*(const std::string& path, const char* mode)> open_file;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

// /SET: which backup set the restore takes.
inline constexpr int set_newest_own = -1;  // the newest of the customer's own sets, else the sample
inline constexpr int set_sample = 0;       // the medium's sample set has number 0

struct Options {
    char drive = 0;  // 0: the drive the setup window proposes
    std::string script;
    std::string log;  // host path; empty with no_log
    bool log_named = false;  // /LOG given: appended to, never overwritten
    bool no_log = false;
    bool quiet = false;
    int set = set_newest_own;
    bool help = false;
};

// False with `error` set on an option that cannot be read, is given twice or
// contradicts another; `opt.log` then still names the first /LOG given.
bool parse_options(const std::vector<std::string>& args, const Environment& env, Options& opt, std::string& error);
std::string usage_text(const std::string& program);

// The defined answer for a window that waits (form, or nullptr and the text
// of a plain message) when the script has none: false where the run must
// end instead (the chooser of several installations without /DRIVE).
// `set_row` is the row of the set table that holds the set to restore (0:
// the preselected row).
bool default_answer(const forms::Form* form, std::string_view message, char drive, int set_row,
                    forms::headless::Action& out);

// Tells a window that waits again, unchanged, after each defined answer (an
// answer that changes nothing) from legitimate work, however long: any
// transcript line other than an answer ("> ...") between two answers is a
// change. `line` takes every transcript line; `answered` is called at each
// defined answer and is true once `limit` answers in a row after the first
// one to a window changed nothing.
class ProgressWatch {
public:
    explicit ProgressWatch(int limit = 100) : limit_(limit) {}
    void line(const std::string& l) {
        if (l.rfind("> ", 0) != 0) changed_ = true;
    }
    bool answered() {
        unchanged_ = changed_ ? 0 : unchanged_ + 1;
        changed_ = false;
        return unchanged_ >= limit_;
    }
    int limit() const { return limit_; }

private:
    int limit_;
    int unchanged_ = 0;
    bool changed_ = true;
};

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
// A script file's bytes as Windows editors save them (UTF-8 with or without
// byte order mark, or code page 1252; CRLF or LF) as UTF-8 text. False with
// `error` set for a UTF-16 file.
bool script_text(const std::string& bytes, std::string& utf8, std::string& error);

// A log holds one run or, appended, several, each starting with its header.
std::size_t runs_in_log(const std::string& log);
// The answers run `which` of a log took (its "> ACTION" lines), as a script;
// `which` counts from 1, 0 takes the last run.
std::string answers_from_log(const std::string& log, std::size_t which = 0);
// Run `which` of a log as korvelt-setup-sim prints its transcript: without
// byte order mark, carriage returns and '#' lines, the program's end line
// as the simulator writes it ("exit N").
std::string transcript_of_log(const std::string& log, std::size_t which = 0);
// The line that ends the transcript when the setup program itself ended
// with `code` (the simulator's "exit N"; in the log marked as the
// program's, so that it is not read as the run's result).
std::string program_end_line(int code);

}  // namespace setup::unattended
