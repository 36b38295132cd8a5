// One entry per area of korvelt-tool; each lives in its own cmd_*.cpp.
// Arguments are the words after the area name. Exit codes: 0 ok, 1 a fault
// was found or the step failed, 2 wrong usage.
#pragma once

#include <string>
#include <vector>

namespace tools {

using Args = std::vector<std::string>;

int cmd_catalogue(const Args& args);
int cmd_sample(const Args& args);
int cmd_data(const Args& args);
int cmd_backup(const Args& args);
int cmd_package(const Args& args);
int cmd_inspect(const Args& args);

}  // namespace tools
