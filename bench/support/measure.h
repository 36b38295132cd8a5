// One benchmark step in its own child process, so that its peak memory is
// its own: wall time, peak resident memory, and a count the step reports.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "platform/posix/posix_system.h"

namespace bench {

struct Step {
    double seconds = 0;
    double cpu_seconds = 0;  // user and system time of the child: what a busy machine distorts least
    long peak_kb = 0;
    std::uint64_t count = 0;  // what the step reported, e.g. file operations
    bool ok = false;
};

inline Step in_child(const std::function<bool(std::uint64_t&)>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::uint64_t count = 0;
        const bool ok = work(count);
        if (::write(fds[1], &count, sizeof count) != sizeof count) std::_Exit(2);
        std::_Exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    Step s;
    if (pid < 0) {
        ::close(fds[0]);
        return s;
    }
    if (::read(fds[0], &s.count, sizeof s.count) != sizeof s.count) s.count = 0;
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.peak_kb = usage.ru_maxrss;
    s.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return s;
}

// For steps that report no count.
inline Step in_child(const std::function<bool()>& work) {
    return in_child([&work](std::uint64_t&) { return work(); });
}

// The fastest of `rounds` runs, each after `reset`; the first failed run ends it.
inline Step best_of(int rounds, const std::function<bool(std::uint64_t&)>& work, const std::function<void()>& reset) {
    Step best;
    for (int i = 0; i < rounds; ++i) {
        reset();
        const Step s = in_child(work);
        if (!s.ok) return s;
        if (i == 0 || s.seconds < best.seconds) best = s;
    }
    return best;
}

inline Step best_of(int rounds, const std::function<bool()>& work, const std::function<void()>& reset) {
    return best_of(rounds, [&work](std::uint64_t&) { return work(); }, reset);
}

// Bytes of the regular files directly in `p`.
inline std::uint64_t folder_bytes(const std::filesystem::path& p) {
    std::uint64_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(p)) n += e.is_regular_file() ? e.file_size() : 0;
    return n;
}

// The simulated machine the steps run on: drive C: is `root`.
inline std::unique_ptr<platform::posix::PosixSystem> system_on(const std::filesystem::path& root) {
    platform::posix::PosixConfig config;
    config.drives['C'] = root.string();
    return std::make_unique<platform::posix::PosixSystem>(std::move(config));
}

}  // namespace bench
