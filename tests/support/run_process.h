// Runs a command line through the shell and keeps what it writes to standard
// output, for tests that judge a whole program by its output and exit code.
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace test_support {

struct ProcessRun {
    int code = -1;  // the exit code; -1 when it could not start or did not exit
    std::string out;
};

inline ProcessRun run_process(const std::string& command) {
    ProcessRun r;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace test_support
