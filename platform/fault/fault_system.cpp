#include "platform/fault/fault_system.h"

#include <climits>
#include <cstdlib>
#include <exception>

#include "base/cp1252.h"
#include "platform/win_path.h"

namespace platform::fault {
namespace {

// What an operation answers while a stop unwinds: the machine is gone.
constexpr Result k_stopped = code::not_ready;

bool matches(const std::string& pattern, const std::string& path) {
    if (pattern.empty()) return true;
    if (winpath::has_wildcard(pattern)) return winpath::wildcard_match(pattern, path);
    return path.find(pattern) != std::string::npos;
}

// Separators as one spelling, so that "a//b" and "a\b" match the same pattern.
std::string normalise(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '/') c = '\\';
        if (c == '\\' && !out.empty() && out.back() == '\\') continue;
        out += c;
    }
    return base::cp1252_upper(out);
}

}  // namespace

void FaultSystem::fail(Op op, std::string pattern, Result code, std::uint32_t after_successes, std::uint32_t times) {
    rules_.push_back(Rule{op, normalise(pattern), code, after_successes, times});
}

std::string FaultSystem::absolute(const std::string& path) {
    std::string cwd;
    inner_.get_current_directory(cwd);
    std::string a = winpath::canonical(path, cwd);
    return a.empty() ? normalise(path) : a;
}

void FaultSystem::mark_in_use(const std::string& path) { in_use_.insert(absolute(path)); }
void FaultSystem::release_in_use(const std::string& path) { in_use_.erase(absolute(path)); }

bool FaultSystem::file_op_may_run() {
    if (!crashed_ && file_ops_ < stop_at_) {
        ++file_ops_;
        if (file_ops_ == fail_at_) pending_ = fail_code_;
        return true;
    }
    crashed_ = true;
    // A destructor that closes its file while the crash unwinds must not
    // throw a second time (that would end the test program).
    if (std::uncaught_exceptions() == 0 && !settled_) throw SimulatedCrash{file_ops_};
    return false;
}

Result FaultSystem::injected(Op op, const std::string& path1, const std::string& path2) {
    if (pending_ != code::ok) {
        Result rc = pending_;
        pending_ = code::ok;
        return rc;
    }
    for (Rule& r : rules_) {
        if (r.op != op || !(matches(r.pattern, path1) || (!path2.empty() && matches(r.pattern, path2)))) continue;
        if (r.passed < r.after) {
            ++r.passed;
            continue;
        }
        if (r.refused >= r.times) continue;
        ++r.refused;
        return r.code;
    }
    return code::ok;
}

Result FaultSystem::injected(Op op, const std::string& canonical_path) { return injected(op, canonical_path, {}); }

std::string FaultSystem::path_of(FileHandle f) const {
    auto it = open_paths_.find(f.id);
    return it == open_paths_.end() ? std::string() : it->second;
}

Result FaultSystem::set_current_directory(const std::string& path) {
    if (Result rc = injected(Op::set_current_directory, absolute(path))) return rc;
    return inner_.set_current_directory(path);
}

Result FaultSystem::create_directory(const std::string& path) {
    if (!file_op_may_run()) return k_stopped;
    if (Result rc = injected(Op::create_directory, absolute(path))) return rc;
    return inner_.create_directory(path);
}

Result FaultSystem::find_files(const std::string& pattern, std::uint32_t mask, std::vector<DirEntry>& out) {
    if (Result rc = injected(Op::find_files, absolute(pattern))) {
        out.clear();
        return rc;
    }
    return inner_.find_files(pattern, mask, out);
}

bool FaultSystem::file_exists(const std::string& path) {
    if (injected(Op::file_exists, absolute(path))) return false;
    return inner_.file_exists(path);
}

Result FaultSystem::delete_file(const std::string& path) {
    if (!file_op_may_run()) return k_stopped;
    std::string a = absolute(path);
    if (Result rc = injected(Op::delete_file, a)) return rc;
    if (in_use(a)) return code::sharing_violation;
    return inner_.delete_file(path);
}

Result FaultSystem::rename_file(const std::string& from, const std::string& to) {
    if (!file_op_may_run()) return k_stopped;
    std::string a = absolute(from), b = absolute(to);
    if (Result rc = injected(Op::rename_file, a, b)) return rc;
    if (in_use(a) || in_use(b)) return code::sharing_violation;
    return inner_.rename_file(from, to);
}

Result FaultSystem::link_file(const std::string& existing, const std::string& new_name) {
    if (!file_op_may_run()) return k_stopped;
    std::string a = absolute(existing), b = absolute(new_name);
    if (Result rc = injected(Op::link_file, a, b)) return rc;
    if (in_use(a) || in_use(b)) return code::sharing_violation;
    return inner_.link_file(existing, new_name);
}

Result FaultSystem::set_attributes(const std::string& path, std::uint32_t bits) {
    if (!file_op_may_run()) return k_stopped;
    std::string a = absolute(path);
    if (Result rc = injected(Op::set_attributes, a)) return rc;
    return inner_.set_attributes(path, bits);
}

Result FaultSystem::free_space(char drive, std::uint64_t& bytes) {
    std::string root = drive ? std::string{drive, ':', '\\'} : std::string("\\");
    if (Result rc = injected(Op::free_space, absolute(root))) {
        bytes = 0;
        return rc;
    }
    return inner_.free_space(drive, bytes);
}

Result FaultSystem::open_file(const std::string& path, OpenMode mode, std::uint32_t record_size, FileHandle& out) {
    out = {};
    if (!file_op_may_run()) return k_stopped;
    std::string a = absolute(path);
    if (Result rc = injected(Op::open_file, a)) return rc;
    if (in_use(a)) return code::sharing_violation;
    Result rc = inner_.open_file(path, mode, record_size, out);
    if (rc == code::ok) open_paths_[out.id] = a;
    return rc;
}

Result FaultSystem::create_file(const std::string& path, std::uint32_t record_size, FileHandle& out) {
    out = {};
    if (!file_op_may_run()) return k_stopped;
    std::string a = absolute(path);
    if (Result rc = injected(Op::create_file, a)) return rc;
    if (in_use(a)) return code::sharing_violation;
    Result rc = inner_.create_file(path, record_size, out);
    if (rc == code::ok) open_paths_[out.id] = a;
    return rc;
}

Result FaultSystem::seek(FileHandle f, std::int64_t record) {
    if (!file_op_may_run()) return k_stopped;
    if (Result rc = injected(Op::seek, path_of(f))) return rc;
    return inner_.seek(f, record);
}

Result FaultSystem::read(FileHandle f, void* buffer, std::uint32_t count, std::uint32_t& done) {
    done = 0;
    if (!file_op_may_run()) return k_stopped;
    if (Result rc = injected(Op::read, path_of(f))) return rc;
    return inner_.read(f, buffer, count, done);
}

Result FaultSystem::write(FileHandle f, const void* buffer, std::uint32_t count, std::uint32_t& done) {
    done = 0;
    if (!file_op_may_run()) return k_stopped;
    if (Result rc = injected(Op::write, path_of(f))) return rc;
    return inner_.write(f, buffer, count, done);
}

Result FaultSystem::flush(FileHandle f) {
    if (!file_op_may_run()) return k_stopped;
    if (Result rc = injected(Op::flush, path_of(f))) return rc;
    return inner_.flush(f);
}

Result FaultSystem::close(FileHandle f) {
    if (!file_op_may_run()) return k_stopped;
    std::string p = path_of(f);
    open_paths_.erase(f.id);
    // An injected failure still leaves the file closed: nothing can be done with it afterwards.
    Result injected_rc = injected(Op::close, p);
    Result rc = inner_.close(f);
    return injected_rc ? injected_rc : rc;
}

Result FaultSystem::create_mutex(const std::string& name, bool initial_owner, MutexHandle& out,
                                 bool& already_existed) {
    if (Result rc = injected(Op::create_mutex, normalise(name))) {
        out = {};
        already_existed = false;
        return rc;
    }
    return inner_.create_mutex(name, initial_owner, out, already_existed);
}

void FaultSystem::exit_process(int code) {
    inner_.exit_process(code);
    std::abort();  // the wrapped system does not return either
}

}  // namespace platform::fault
