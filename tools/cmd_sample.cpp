#include <cstdio>

#include "tools/commands.h"

namespace tools {

int cmd_sample(const Args&) {
    std::fputs("korvelt-tool: dieser Bereich ist in diesem Stand noch nicht enthalten\n", stderr);
    return 2;
}

}  // namespace tools
