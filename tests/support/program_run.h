// Runs a program directly (no shell) in a given folder and keeps its standard
// output and standard error apart; or with standard error on a
// pseudo-terminal, for what a program shows only to a person at a terminal.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test_support {

struct ProgramRun {
    int code = -1;         // the exit code; -1 when it could not start or did not exit
    std::string out;       // standard output
    std::string err;       // standard error (or what the terminal received)
};

namespace detail {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// In the child: into `folder`, standard output to `out_path`, then the program.
[[noreturn]] inline void exec_in(const std::string& folder, const std::vector<std::string>& argv,
                                 const std::string& out_path) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::chdir(folder.c_str()) != 0) ::_exit(127);
    ::close(fd);
    ::execv(args[0], args.data());
    ::_exit(127);
}

inline int exit_code(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace detail

// argv[0] is the program's path. Standard error goes to a file beside `scratch`.
inline ProgramRun run_program(const std::vector<std::string>& argv, const std::string& folder,
                              const std::string& scratch) {
    ProgramRun r;
    const std::string out_path = scratch + ".out", err_path = scratch + ".err";
    const pid_t pid = ::fork();
    if (pid < 0) return r;
    if (pid == 0) {
        const int fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(127);
        ::close(fd);
        detail::exec_in(folder, argv, out_path);
    }
    r.code = detail::exit_code(pid);
    r.out = detail::read_file(out_path);
    r.err = detail::read_file(err_path);
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return r;
}

// As run_program, with standard error on a pseudo-terminal; `err` is every
// byte the terminal received.
inline ProgramRun run_with_terminal_stderr(const std::vector<std::string>& argv, const std::string& folder,
                                           const std::string& scratch) {
    ProgramRun r;
    const std::string out_path = scratch + ".out";
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return r;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(master);
        ::close(slave);
        return r;
    }
    if (pid == 0) {
        ::close(master);
        if (::dup2(slave, STDERR_FILENO) < 0) ::_exit(127);
        ::close(slave);
        detail::exec_in(folder, argv, out_path);
    }
    ::close(slave);
    // Read while the program writes (the terminal's buffer is small), until
    // the last writer has gone: then the terminal answers EIO.
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) {
            r.err.append(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(master);
    r.code = detail::exit_code(pid);
    r.out = detail::read_file(out_path);
    std::remove(out_path.c_str());
    return r;
}

}  // namespace test_support
