// A System that passes every call on to another one, except where a test
// has asked for trouble:
// - fail(op, pattern, code[, after]): calls of kind `op` on a path that
//   matches `pattern` answer `code` without reaching the wrapped system,
//   once `after` matching calls have gone through. The pattern is matched,
//   without regard to case, against the absolute form of the path
//   ("D:\WKORVELTD\SEM\STAMM.DAT"): with * or ? as a wildcard match of the
//   whole path, otherwise as a substring. An empty pattern matches every
//   path. Calls on an open file match the path it was opened with.
//   A failing read/write moves nothing; a failing file_exists says false.
//   With `times`, the rule refuses only that many matching calls and lets
//   every later one through (a virus scanner that lets go of a file).
// - mark_in_use(path): opening, creating, deleting, renaming or linking
//   that file answers 32, as when another program holds it open without sharing.
// - stop_after_file_ops(n): the first n file operations run; the next one
//   throws SimulatedCrash instead of running, and so does every file
//   operation after it. File operations are: open_file, create_file, read,
//   write, seek, flush, close, delete_file, rename_file, link_file,
//   set_attributes, create_directory.
//   file_ops() counts those that ran, so a crash test can first run once
//   to learn the count and then stop at every point in turn. While the
//   exception unwinds, file operations (a destructor closing its file) do
//   not throw again: they do nothing and answer 21. A destructor that
//   reaches the stop point outside of unwinding still throws, which ends
//   the test program: close files explicitly in the steps under test.
// - fail_file_op(n, code): file operation number n (counted from 1, as
//   file_ops() counts them) answers `code` without running, once; every
//   other operation runs. With file_ops() from a first run, a test makes
//   each operation of a run fail in turn. A failing close still closes.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/system.h"

namespace platform::fault {

// The process "died" here. Deliberately not a std::exception, so that no
// ordinary error handler of the program swallows it.
struct SimulatedCrash {
    std::uint64_t file_ops;  // operations that ran before the stop
};

enum class Op {
    open_file,
    create_file,
    read,
    write,
    seek,
    flush,
    close,
    delete_file,
    rename_file,  // matches either name
    set_attributes,
    create_directory,
    find_files,
    file_exists,
    set_current_directory,
    free_space,  // the path is the drive's root, "X:\"
    create_mutex,  // the path is the mutex name, compared as written
    link_file,     // matches either name
};

class FaultSystem : public System {
public:
    explicit FaultSystem(System& inner) : inner_(inner) {}

    System& inner() { return inner_; }

    void fail(Op op, std::string pattern, Result code, std::uint32_t after_successes = 0,
              std::uint32_t times = UINT32_MAX);
    void clear_faults() { rules_.clear(); }
    void mark_in_use(const std::string& path);
    void release_in_use(const std::string& path);
    void stop_after_file_ops(std::uint64_t n) { stop_at_ = n; }
    void never_stop() { stop_at_ = UINT64_MAX; }
    void fail_file_op(std::uint64_t n, Result code) {
        fail_at_ = n;
        fail_code_ = code;
    }
    std::uint64_t file_ops() const { return file_ops_; }
    bool crashed() const { return crashed_; }
    // The program is over (its crash or its end was caught): from now on no
    // file operation throws, those at or past the stop point answer 21, so
    // that what still holds files can be taken down.
    void settle_after_crash() { settled_ = true; }

    Result get_current_directory(std::string& out) override { return inner_.get_current_directory(out); }
    Result set_current_directory(const std::string& path) override;
    Result create_directory(const std::string& path) override;
    Result find_files(const std::string& pattern, std::uint32_t mask, std::vector<DirEntry>& out) override;
    bool file_exists(const std::string& path) override;
    Result delete_file(const std::string& path) override;
    Result rename_file(const std::string& from, const std::string& to) override;
    Result link_file(const std::string& existing, const std::string& new_name) override;
    Result set_attributes(const std::string& path, std::uint32_t bits) override;
    Result free_space(char drive, std::uint64_t& bytes) override;

    Result open_file(const std::string& path, OpenMode mode, std::uint32_t record_size, FileHandle& out) override;
    Result create_file(const std::string& path, std::uint32_t record_size, FileHandle& out) override;
    Result seek(FileHandle f, std::int64_t record) override;
    Result read(FileHandle f, void* buffer, std::uint32_t count, std::uint32_t& done) override;
    Result write(FileHandle f, const void* buffer, std::uint32_t count, std::uint32_t& done) override;
    Result file_size(FileHandle f, std::int64_t& records) override { return inner_.file_size(f, records); }
    Result file_bytes(FileHandle f, std::uint64_t& bytes) override { return inner_.file_bytes(f, bytes); }
    Result position(FileHandle f, std::int64_t& record) override { return inner_.position(f, record); }
    Result eof(FileHandle f, bool& at_end) override { return inner_.eof(f, at_end); }
    Result flush(FileHandle f) override;
    Result close(FileHandle f) override;

    Result create_mutex(const std::string& name, bool initial_owner, MutexHandle& out, bool& already_existed) override;
    void close_mutex(MutexHandle m) override { inner_.close_mutex(m); }
    std::uint32_t set_error_mode(std::uint32_t mode) override { return inner_.set_error_mode(mode); }
    std::uint32_t tick_count() override { return inner_.tick_count(); }
    void beep(std::uint32_t frequency, std::uint32_t duration_ms) override { inner_.beep(frequency, duration_ms); }
    std::uint32_t platform_id() override { return inner_.platform_id(); }
    [[noreturn]] void exit_process(int code) override;

private:
    struct Rule {
        Op op;
        std::string pattern;  // upper case
        Result code;
        std::uint32_t after;
        std::uint32_t times;
        std::uint32_t passed = 0;
        std::uint32_t refused = 0;
    };

    std::string absolute(const std::string& path);
    bool file_op_may_run();
    // The code a rule imposes on this call, or 0.
    Result injected(Op op, const std::string& canonical_path);
    Result injected(Op op, const std::string& path1, const std::string& path2);
    bool in_use(const std::string& canonical_path) const { return in_use_.count(canonical_path) != 0; }
    std::string path_of(FileHandle f) const;

    System& inner_;
    std::vector<Rule> rules_;
    std::set<std::string> in_use_;
    std::map<std::uint32_t, std::string> open_paths_;
    std::uint64_t file_ops_ = 0;
    std::uint64_t stop_at_ = UINT64_MAX;
    std::uint64_t fail_at_ = 0;  // 0: none
    Result fail_code_ = code::ok;
    // Set by file_op_may_run for the operation that is to fail, taken by injected().
    Result pending_ = code::ok;
    bool crashed_ = false;
    bool settled_ = false;
};

}  // namespace platform::fault
