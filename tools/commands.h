// One entry per area of korvelt-tool; each lives in its own cmd_*.cpp with
// the description of its commands (AreaHelp, tools/usage.h). Arguments are
// the words after the area name. Exit codes: 0 done, 1 a fault was found or
// the step failed, 2 wrong usage.
#pragma once

#include <string>
#include <vector>

namespace tools {

using Args = std::vector<std::string>;
struct AreaHelp;

int cmd_catalogue(const Args& args);
int cmd_sample(const Args& args);
int cmd_data(const Args& args);
int cmd_backup(const Args& args);
int cmd_package(const Args& args);
int cmd_inspect(const Args& args);

extern const AreaHelp catalogue_help;
extern const AreaHelp sample_help;
extern const AreaHelp data_help;
extern const AreaHelp backup_help;
extern const AreaHelp package_help;
extern const AreaHelp inspect_help;

}  // namespace tools
