// The usage texts of korvelt-tool: every area describes its commands once,
// and the overview (korvelt-tool --help), the area's (korvelt-tool AREA
// --help) and a command's (korvelt-tool AREA COMMAND --help) are printed
// from that.
#pragma once

#include <string>
#include <vector>

#include "tools/commands.h"

namespace tools {

// Exit codes of every command.
namespace exit_code {
inline constexpr int done = 0;
inline constexpr int faults = 1;  // the command found faults (check, verify) or failed
inline constexpr int usage = 2;   // wrong usage
}  // namespace exit_code

struct OptionHelp {
    const char* option;  // "--number N"
    const char* what;    // one line
};

struct CommandHelp {
    const char* name;      // "make"; empty for an area that is one command itself (sample)
    const char* synopsis;  // the arguments after the name
    const char* what;      // one line
    std::vector<OptionHelp> options;
};

struct AreaHelp {
    const char* area;
    const char* what;  // one line for the overview
    std::vector<CommandHelp> commands;
    const char* notes = nullptr;  // lines after the commands of the area's usage
};

// The lines of the overview and of the usage texts that name the exit codes.
extern const char* const exit_codes_text;

// "--help" or "-h".
bool is_help(const std::string& arg);

// Answers a request for help in `args` (the words after the area's name):
// the area's usage for "--help" alone, a command's for "COMMAND ... --help",
// on standard output with exit code 0. No words at all: the area's usage on
// standard error, exit code 2. -1 when no help was asked for.
int answer_help(const AreaHelp& help, const Args& args);

// An option (a word starting with "--") that the command's usage does not
// name: the message naming it and the command's usage on standard error,
// exit code 2. -1 when every option is known.
int unknown_option(const AreaHelp& help, const Args& args);

// The area's usage (all commands) or one command's, on standard error, exit
// code 2: the answer to a wrong call.
int wrong_usage(const AreaHelp& help, const std::string& command = {});

// The usage text of the whole area or of one command (UTF-8).
std::string area_usage(const AreaHelp& help);
std::string command_usage(const AreaHelp& help, const CommandHelp& command);
// The overview lines of an area: one per command.
std::string overview_lines(const AreaHelp& help);

}  // namespace tools
