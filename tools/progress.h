// A progress line for long work (converting, reindexing, making, checking
// and unpacking backup sets, building a package): percentage, megabytes and
// time so far, on standard error and only when that is a terminal, so that
// piped or redirected output stays exactly as it is without it. Small inputs
// show nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/forwarding_system.h"

namespace tools {

class Progress {
public:
    // Below this many bytes the work is over before a line would help.
    static constexpr std::uint64_t large_input = 1u << 20;

    // `what` says what is done ("Sicherung wird geprüft"); `total` is the
    // number of bytes the work reads.
    Progress(std::string what, std::uint64_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void advance(std::uint64_t bytes);
    // Ends the line: a complete work shows 100 % first. The line is taken
    // away, so that what the command prints next starts on a clean line;
    // the destructor takes it away as it stands.
    void finish(bool complete);
    bool shown() const { return shown_; }

    // Takes away the line of the running progress, if any, so that other
    // output starts at the beginning of a line; the next step draws it again.
    static void clear_line();

private:
    void draw(bool force);

    std::string what_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    bool shown_;
    bool finished_ = false;
    int last_percent_ = -1;
    std::chrono::steady_clock::time_point last_draw_;
    std::size_t line_length_ = 0;
    std::chrono::steady_clock::time_point start_;
};

// Whether standard error is a terminal.
bool stderr_is_terminal();

// Passes every call on to `inner`; the bytes read from files whose path
// `counted` accepts go to the progress set with watch().
class ProgressSystem : public platform::ForwardingSystem {
public:
    explicit ProgressSystem(platform::System& inner) : ForwardingSystem(inner) {}

    void watch(Progress* progress, std::function<bool(const std::string&)> counted = {}) {
        progress_ = progress;
        counted_ = std::move(counted);
    }

    platform::Result open_file(const std::string& path, platform::OpenMode mode, std::uint32_t record_size,
                               platform::FileHandle& out) override;
    platform::Result create_file(const std::string& path, std::uint32_t record_size, platform::FileHandle& out) override;
    platform::Result read(platform::FileHandle f, void* buffer, std::uint32_t count, std::uint32_t& done) override;
    platform::Result close(platform::FileHandle f) override;

private:
    Progress* progress_ = nullptr;
    std::function<bool(const std::string&)> counted_;
    std::map<std::uint32_t, std::uint32_t> record_sizes_;  // counted open files
};

}  // namespace tools
