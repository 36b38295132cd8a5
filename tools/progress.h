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

#include "platform/system.h"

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
class ProgressSystem : public platform::System {
public:
    explicit ProgressSystem(platform::System& inner) : inner_(inner) {}

    void watch(Progress* progress, std::function<bool(const std::string&)> counted = {}) {
        progress_ = progress;
        counted_ = std::move(counted);
    }

    platform::Result get_current_directory(std::string& out) override { return inner_.get_current_directory(out); }
    platform::Result set_current_directory(const std::string& path) override { return inner_.set_current_directory(path); }
    platform::Result create_directory(const std::string& path) override { return inner_.create_directory(path); }
    platform::Result find_files(const std::string& pattern, std::uint32_t mask, std::vector<platform::DirEntry>& out) override {
        return inner_.find_files(pattern, mask, out);
    }
    bool file_exists(const std::string& path) override { return inner_.file_exists(path); }
    platform::Result delete_file(const std::string& path) override { return inner_.delete_file(path); }
    platform::Result rename_file(const std::string& from, const std::string& to) override {
        return inner_.rename_file(from, to);
    }
    platform::Result free_space(char drive, std::uint64_t& bytes) override { return inner_.free_space(drive, bytes); }
    platform::Result open_file(const std::string& path, platform::OpenMode mode, std::uint32_t record_size,
                               platform::FileHandle& out) override;
    platform::Result create_file(const std::string& path, std::uint32_t record_size, platform::FileHandle& out) override;
    platform::Result seek(platform::FileHandle f, std::int64_t record) override { return inner_.seek(f, record); }
    platform::Result read(platform::FileHandle f, void* buffer, std::uint32_t count, std::uint32_t& done) override;
    platform::Result write(platform::FileHandle f, const void* buffer, std::uint32_t count, std::uint32_t& done) override {
        return inner_.write(f, buffer, count, done);
    }
    platform::Result file_size(platform::FileHandle f, std::int64_t& records) override { return inner_.file_size(f, records); }
    platform::Result file_bytes(platform::FileHandle f, std::uint64_t& bytes) override { return inner_.file_bytes(f, bytes); }
    platform::Result position(platform::FileHandle f, std::int64_t& record) override { return inner_.position(f, record); }
    platform::Result eof(platform::FileHandle f, bool& at_end) override { return inner_.eof(f, at_end); }
    platform::Result flush(platform::FileHandle f) override { return inner_.flush(f); }
    platform::Result close(platform::FileHandle f) override;
    platform::Result create_mutex(const std::string& name, bool initial_owner, platform::MutexHandle& out,
                                  bool& already_existed) override {
        return inner_.create_mutex(name, initial_owner, out, already_existed);
    }
    void close_mutex(platform::MutexHandle m) override { inner_.close_mutex(m); }
    std::uint32_t set_error_mode(std::uint32_t mode) override { return inner_.set_error_mode(mode); }
    std::uint32_t tick_count() override { return inner_.tick_count(); }
    void beep(std::uint32_t frequency, std::uint32_t duration_ms) override { inner_.beep(frequency, duration_ms); }
    std::uint32_t platform_id() override { return inner_.platform_id(); }
    [[noreturn]] void exit_process(int code) override {
        inner_.exit_process(code);
        std::abort();  // never reached: the wrapped system does not return either
    }

private:
    platform::System& inner_;
    Progress* progress_ = nullptr;
    std::function<bool(const std::string&)> counted_;
    std::map<std::uint32_t, std::uint32_t> record_sizes_;  // counted open files
};

}  // namespace tools
