#include "platform/posix/posix_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/cp1252.h"
#include "platform/win_path.h"

namespace platform::posix {
namespace {

constexpr Result k_too_many_open_files = 4;
constexpr Result k_not_same_device = 17;
constexpr Result k_gen_failure = 31;
constexpr Result k_negative_seek = 131;
constexpr Result k_name_too_long = 206;
constexpr Result k_directory_name_invalid = 267;

constexpr const char* k_attribute_xattr = "user.korvelt.attributes";
constexpr std::uint32_t k_kept_bits = attr::hidden | attr::system;

Result from_errno(int e) {
    switch (e) {
        case ENOENT: return code::file_not_found;
        case ENOTDIR: return code::path_not_found;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY: return code::access_denied;
        case ENOSPC:
        case EDQUOT: return code::disk_full;
        case EMFILE:
        case ENFILE: return k_too_many_open_files;
        case ENAMETOOLONG: return k_name_too_long;
        case EEXIST: return code::already_exists;
        case EXDEV: return k_not_same_device;
        case EBUSY: return code::sharing_violation;
        case EBADF: return code::invalid_handle;
        default: return k_gen_failure;
    }
}

std::string host_join(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// Characters Windows refuses in a file name (the separators are split off before).
bool valid_name(const std::string& part) {
    for (char ch : part) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || std::string_view("<>:\"|?*").find(ch) != std::string_view::npos) return false;
    }
    return true;
}

bool read_only_mode(unsigned mode) { return (mode & 0222) == 0; }

// The entry of `dir` that `part` names: the exact spelling if it exists,
// else the first (in byte order) whose name matches without regard to case.
bool lookup(const std::string& dir, const std::string& part, std::string& found) {
    std::string exact = base::cp1252_to_utf8(part);
    struct stat st {};
    if (::lstat(host_join(dir, exact).c_str(), &st) == 0) {
        found = exact;
        return true;
    }
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    const std::string want = base::cp1252_upper(part);
    bool any = false;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name, cp;
        if (name == "." || name == "..") continue;
        if (!base::utf8_to_cp1252(name, cp)) continue;
        if (base::cp1252_upper(cp) == want && (!any || name < found)) {
            found = name;
            any = true;
        }
    }
    ::closedir(d);
    return any;
}

FileTime local_time(std::time_t t) {
    std::tm tm {};
    ::localtime_r(&t, &tm);
    return FileTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

bool make_folders(const std::string& path) {
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string p = path.substr(0, i);
            if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

std::string default_mutex_folder(const std::map<char, std::string>& drives) {
    // FNV-1a over the drive map: the same drives are the same machine.
    std::uint64_t h = 1469598103934665603ull;
    for (const auto& [letter, folder] : drives) {
        char* real = ::realpath(folder.c_str(), nullptr);
        std::string key = std::string(1, letter) + "=" + (real ? real : folder) + ";";
        std::free(real);
        for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, "/tmp/korvelt-mutex-%u/%016llx", static_cast<unsigned>(::getuid()),
                  static_cast<unsigned long long>(h));
    return buf;
}

// Mutex names are case-sensitive and may hold any character; the lock file
// name keeps letters and digits and escapes the rest.
std::string lock_file_name(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

std::uint64_t host_milliseconds() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

struct PosixSystem::Resolved {
    winpath::Absolute abs;
    std::string host;         // the entry (existing, or the new name as written)
    std::string parent_host;  // the folder that holds it
    bool exists = false;
    bool is_dir = false;
    bool is_root = false;
    struct stat st {};
};

PosixSystem::PosixSystem(PosixConfig config)
    : cwd_(std::move(config.current_directory)), throw_on_exit_(config.throw_on_exit) {
    for (auto& [letter, folder] : config.drives) {
        char d = winpath::drive_letter(letter);
        if (d) drives_[d] = folder.empty() ? "/" : folder;
    }
    winpath::Absolute a;
    if (winpath::absolute(cwd_, "C:\\", a)) cwd_ = winpath::join(a);
    mutex_folder_ = config.mutex_folder.empty() ? default_mutex_folder(drives_) : config.mutex_folder;
}

PosixSystem::~PosixSystem() {
    for (auto& [id, f] : files_) ::close(f.fd);
    for (auto& [id, fd] : mutexes_)
        if (fd >= 0) ::close(fd);
}

// --- controls ------------------------------------------------------------

void PosixSystem::set_free_space(char drive, std::uint64_t bytes) { budget_[winpath::drive_letter(drive)] = bytes; }
void PosixSystem::clear_free_space(char drive) { budget_.erase(winpath::drive_letter(drive)); }

void PosixSystem::give_back(char drive, std::uint64_t bytes) {
    if (auto it = budget_.find(drive); it != budget_.end()) it->second += bytes;
}

void PosixSystem::take(char drive, std::uint64_t bytes) {
    if (auto it = budget_.find(drive); it != budget_.end()) it->second -= std::min(it->second, bytes);
}

bool PosixSystem::has_room(char drive, std::uint64_t bytes) const {
    auto it = budget_.find(drive);
    return it == budget_.end() || it->second >= bytes;
}

void PosixSystem::set_no_hard_links(char drive, bool none) {
    if (none)
        no_hard_links_.insert(winpath::drive_letter(drive));
    else
        no_hard_links_.erase(winpath::drive_letter(drive));
}

void PosixSystem::set_not_ready(char drive, bool not_ready) {
    if (not_ready)
        not_ready_.insert(winpath::drive_letter(drive));
    else
        not_ready_.erase(winpath::drive_letter(drive));
}

void PosixSystem::set_tick_offset(std::uint32_t offset) { tick_offset_ = offset; }
void PosixSystem::set_tick_count(std::uint32_t value) {
    tick_offset_ = value - static_cast<std::uint32_t>(host_milliseconds());
}

Result PosixSystem::host_path_of(const std::string& path, std::string& host) {
    Resolved r;
    if (Result rc = resolve(path, r)) return rc;
    host = r.host;
    return code::ok;
}

Result PosixSystem::set_attributes(const std::string& path, std::uint32_t bits) {
    Resolved r;
    if (Result rc = resolve(path, r)) return rc;
    if (!r.exists) return code::file_not_found;
    // Windows keeps read-only on a folder as a mark only (files are still
    // made in it), so a folder keeps it beside hidden and system instead of
    // losing its host write permission.
    const std::uint32_t kept_bits = r.is_dir ? k_kept_bits | attr::read_only : k_kept_bits;
    if (!r.is_dir) {
        unsigned mode = r.st.st_mode & 07777;
        unsigned want = (bits & attr::read_only) ? (mode & ~0222u) : (read_only_mode(mode) ? mode | S_IWUSR : mode);
        if (want != mode && ::chmod(r.host.c_str(), want) != 0) return from_errno(errno);
    }
    std::uint32_t kept = bits & kept_bits;
    attribute_registry_.erase(r.host);
    if (kept) {
        std::string v = std::to_string(kept);
        if (::setxattr(r.host.c_str(), k_attribute_xattr, v.data(), v.size(), 0) != 0) attribute_registry_[r.host] = kept;
    } else {
        ::removexattr(r.host.c_str(), k_attribute_xattr);
    }
    return code::ok;
}

Result PosixSystem::get_attributes(const std::string& path, std::uint32_t& bits) {
    Resolved r;
    if (Result rc = resolve(path, r)) return rc;
    if (!r.exists) return code::file_not_found;
    bits = host_attributes(r.host, r.is_dir, r.st.st_mode);
    return code::ok;
}

std::uint32_t PosixSystem::host_attributes(const std::string& host, bool is_dir, unsigned mode) const {
    std::uint32_t bits = is_dir ? attr::directory : attr::archive;
    if (read_only_mode(mode)) bits |= attr::read_only;
    char buf[16];
    ssize_t n = ::getxattr(host.c_str(), k_attribute_xattr, buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = 0;
        const std::uint32_t kept = is_dir ? k_kept_bits | attr::read_only : k_kept_bits;
        bits |= static_cast<std::uint32_t>(std::strtoul(buf, nullptr, 10)) & kept;
    }
    if (auto it = attribute_registry_.find(host); it != attribute_registry_.end()) bits |= it->second;
    return bits;
}

// --- paths -----------------------------------------------------------------

Result PosixSystem::drive_root(char drive, std::string& root) const {
    auto it = drives_.find(drive);
    if (it == drives_.end()) return code::path_not_found;
    if (not_ready_.count(drive)) return code::not_ready;
    struct stat st {};
    // A mapped folder that is gone is a drive without its medium.
    if (::stat(it->second.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return code::not_ready;
    root = it->second;
    return code::ok;
}

Result PosixSystem::resolve(const std::string& path, Resolved& r) {
    r = Resolved{};
    if (path.empty()) return code::path_not_found;
    if (!winpath::absolute(path, cwd_, r.abs)) return code::invalid_name;
    std::string host;
    if (Result rc = drive_root(r.abs.drive, host)) return rc;
    r.parent_host = host;
    const auto& parts = r.abs.parts;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!valid_name(parts[i])) return code::invalid_name;
        bool last = i + 1 == parts.size();
        std::string found;
        if (!lookup(host, parts[i], found)) {
            if (!last) return code::path_not_found;
            r.parent_host = host;
            r.host = host_join(host, base::cp1252_to_utf8(parts[i]));
            return code::ok;
        }
        std::string next = host_join(host, found);
        if (!last) {
            struct stat st {};
            if (::stat(next.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return code::path_not_found;
        }
        r.parent_host = host;
        host = next;
    }
    r.host = host;
    r.is_root = parts.empty();
    if (::stat(host.c_str(), &r.st) == 0) {
        r.exists = true;
        r.is_dir = S_ISDIR(r.st.st_mode);
    }
    return code::ok;
}

Result PosixSystem::resolve_folder(const std::string& path, Resolved& r) {
    if (Result rc = resolve(path, r)) return rc;
    if (!r.exists) return code::file_not_found;
    if (!r.is_dir) return k_directory_name_invalid;
    return code::ok;
}

Result PosixSystem::get_current_directory(std::string& out) {
    out = cwd_;
    return code::ok;
}

Result PosixSystem::set_current_directory(const std::string& path) {
    Resolved r;
    if (Result rc = resolve_folder(path, r)) return rc;
    cwd_ = winpath::join(r.abs);
    return code::ok;
}

Result PosixSystem::create_directory(const std::string& path) {
    Resolved r;
    if (Result rc = resolve(path, r)) return rc;
    if (r.exists) return code::already_exists;
    if (::mkdir(r.host.c_str(), 0777) != 0) return from_errno(errno);
    return code::ok;
}

Result PosixSystem::find_files(const std::string& pattern, std::uint32_t mask, std::vector<DirEntry>& out) {
    out.clear();
    winpath::Absolute a;
    if (pattern.empty()) return code::path_not_found;
    if (!winpath::absolute(pattern, cwd_, a)) return code::invalid_name;
    std::string root;
    if (Result rc = drive_root(a.drive, root)) return rc;
    if (a.parts.empty()) return code::file_not_found;  // a bare root names no entry
    const std::string name_pattern = a.parts.back();
    Resolved folder;
    if (Result rc = resolve(winpath::join(a, a.parts.size() - 1), folder)) return rc;
    if (!folder.exists || !folder.is_dir) return code::path_not_found;

    std::vector<std::pair<std::string, std::string>> names;  // (code page 1252, host)
    if (!folder.is_root) {
        names.emplace_back(".", ".");
        names.emplace_back("..", "..");
    }
    if (DIR* d = ::opendir(folder.host.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name, cp;
            if (name == "." || name == "..") continue;
            // A host name without a code page 1252 form cannot be named by the program.
            if (!base::utf8_to_cp1252(name, cp)) continue;
            names.emplace_back(cp, name);
        }
        ::closedir(d);
    } else {
        return from_errno(errno);
    }

    constexpr std::uint32_t excludable = attr::hidden | attr::system | attr::volume | attr::directory;
    bool matched = false;
    for (const auto& [cp, host_name] : names) {
        if (!winpath::wildcard_match(name_pattern, cp)) continue;
        std::string host = host_join(folder.host, host_name);
        struct stat st {};
        if (::stat(host.c_str(), &st) != 0) continue;
        matched = true;
        bool dir = S_ISDIR(st.st_mode);
        std::uint32_t bits = host_attributes(host, dir, st.st_mode);
        if (bits & excludable & ~mask) continue;
        DirEntry e;
        e.name = cp;
        e.attributes = bits;
        e.size = dir ? 0 : static_cast<std::uint64_t>(st.st_size);
        e.last_write = local_time(st.st_mtime);
        out.push_back(std::move(e));
    }
    std::sort(out.begin(), out.end(), [](const DirEntry& x, const DirEntry& y) {
        return base::compare_bytes(base::cp1252_upper(x.name), base::cp1252_upper(y.name)) < 0;
    });
    if (out.empty()) return matched ? code::no_more_files : code::file_not_found;
    return code::ok;
}

bool PosixSystem::file_exists(const std::string& path) {
    Resolved r;
    return resolve(path, r) == code::ok && r.exists && !r.is_dir;
}

Result PosixSystem::delete_file(const std::string& path) {
    Resolved r;
    if (Result rc = resolve(path, r)) return rc;
    if (!r.exists) return code::file_not_found;
    if (r.is_dir || read_only_mode(r.st.st_mode)) return code::access_denied;
    if (Result rc = sharing(r.st, true)) return rc;
    if (::unlink(r.host.c_str()) != 0) return from_errno(errno);
    attribute_registry_.erase(r.host);
    // Another name of the same host file keeps its bytes in use.
    if (r.st.st_nlink <= 1) give_back(r.abs.drive, static_cast<std::uint64_t>(r.st.st_size));
    return code::ok;
}

Result PosixSystem::rename_file(const std::string& from, const std::string& to) {
    Resolved src, dst;
    if (Result rc = resolve(from, src)) return rc;
    if (!src.exists) return code::file_not_found;
    if (!src.is_dir)
        if (Result rc = sharing(src.st, true)) return rc;
    if (Result rc = resolve(to, dst)) return rc;
    std::string target = dst.host;
    if (dst.exists) {
        if (dst.host == src.host) {
            // Same entry under another spelling: only the case of the name changes.
            target = host_join(dst.parent_host, base::cp1252_to_utf8(dst.abs.parts.back()));
        } else if (src.is_dir) {
            return code::already_exists;
        } else if (dst.is_dir || read_only_mode(dst.st.st_mode) || sharing(dst.st, true)) {
            // An open file is not replaced: Windows answers 5 here, not 32.
            return code::access_denied;
        }
    }
    // A file that changes drives leaves its bytes behind on one and needs
    // them on the other; a replaced target gives its own back.
    const std::uint64_t moved = src.is_dir ? 0 : static_cast<std::uint64_t>(src.st.st_size);
    const std::uint64_t replaced =
        dst.exists && dst.host != src.host && !dst.is_dir && dst.st.st_nlink <= 1 ? static_cast<std::uint64_t>(dst.st.st_size) : 0;
    const bool other_drive = src.abs.drive != dst.abs.drive;
    if (other_drive && !has_room(dst.abs.drive, moved > replaced ? moved - replaced : 0)) return code::disk_full;
    if (dst.exists && dst.host != src.host && !src.is_dir && dst.st.st_dev == src.st.st_dev &&
        dst.st.st_ino == src.st.st_ino) {
        // Two names of one file: the source name goes, the target stays.
        if (::unlink(src.host.c_str()) != 0) return from_errno(errno);
        attribute_registry_.erase(src.host);
        return code::ok;
    }
    if (::rename(src.host.c_str(), target.c_str()) != 0) return from_errno(errno);
    give_back(dst.abs.drive, replaced);
    if (other_drive) {
        give_back(src.abs.drive, moved);
        take(dst.abs.drive, moved);
    }
    if (auto it = attribute_registry_.find(src.host); it != attribute_registry_.end()) {
        std::uint32_t bits = it->second;
        attribute_registry_.erase(it);
        attribute_registry_[target] = bits;
    }
    return code::ok;
}

Result PosixSystem::link_file(const std::string& existing, const std::string& new_name) {
    Resolved src, dst;
    if (Result rc = resolve(existing, src)) return rc;
    if (!src.exists) return code::file_not_found;
    if (Result rc = resolve(new_name, dst)) return rc;
    if (src.abs.drive != dst.abs.drive) return code::not_same_device;
    if (no_hard_links_.count(src.abs.drive)) return code::invalid_function;
    // NTFS links no folder; a read-only file it links (the second name is
    // read-only too: it is the same file).
    if (src.is_dir) return code::access_denied;
    if (dst.exists) return code::already_exists;
    if (::link(src.host.c_str(), dst.host.c_str()) != 0) return from_errno(errno);
    if (auto it = attribute_registry_.find(src.host); it != attribute_registry_.end())
        attribute_registry_[dst.host] = it->second;
    return code::ok;
}

Result PosixSystem::free_space(char drive, std::uint64_t& bytes) {
    bytes = 0;
    char d = drive == 0 ? winpath::drive_letter(cwd_.empty() ? 0 : cwd_[0]) : winpath::drive_letter(drive);
    std::string root;
    if (Result rc = drive_root(d, root)) return rc;
    if (auto it = budget_.find(d); it != budget_.end()) {
        bytes = it->second;
        return code::ok;
    }
    struct statvfs vfs {};
    if (::statvfs(root.c_str(), &vfs) != 0) return from_errno(errno);
    bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return code::ok;
}

// --- files ---------------------------------------------------------------

PosixSystem::OpenFile* PosixSystem::file(FileHandle f) {
    auto it = files_.find(f.id);
    return it == files_.end() ? nullptr : &it->second;
}

Result PosixSystem::sharing(const struct stat& st, bool writing) const {
    for (const auto& [id, of] : files_) {
        if (of.dev != st.st_dev || of.ino != st.st_ino) continue;
        // The program's read-only opens share reading; its other opens share nothing.
        if (writing || of.mode == OpenMode::read_write) return code::sharing_violation;
    }
    return code::ok;
}

Result PosixSystem::open_resolved(const Resolved& r, int flags, OpenMode mode, std::uint32_t record_size,
                                  FileHandle& out) {
    int fd = ::open(r.host.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return from_errno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        Result rc = from_errno(errno);
        ::close(fd);
        return rc;
    }
    OpenFile of;
    of.fd = fd;
    of.dev = st.st_dev;
    of.ino = st.st_ino;
    of.record_size = record_size;
    of.mode = mode;
    of.drive = r.abs.drive;
    out.id = next_id_++;
    files_[out.id] = of;
    return code::ok;
}

Result PosixSystem::open_file(const std::string& path, OpenMode mode, std::uint32_t record_size, FileHandle& out) {
    out = {};
    if (record_size == 0) return code::invalid_parameter;
    Resolved r;
    if (Result rc = resolve(path, r)) return rc;
    if (!r.exists) return code::file_not_found;
    if (r.is_dir) return code::access_denied;
    if (mode == OpenMode::read_write && read_only_mode(r.st.st_mode)) return code::access_denied;
    if (Result rc = sharing(r.st, mode == OpenMode::read_write)) return rc;
    return open_resolved(r, mode == OpenMode::read_write ? O_RDWR : O_RDONLY, mode, record_size, out);
}

Result PosixSystem::create_file(const std::string& path, std::uint32_t record_size, FileHandle& out) {
    out = {};
    if (record_size == 0) return code::invalid_parameter;
    Resolved r;
    if (Result rc = resolve(path, r)) return rc;
    if (r.exists && (r.is_dir || read_only_mode(r.st.st_mode))) return code::access_denied;
    // Checked before the truncation: a refused creation leaves the file as it was.
    if (r.exists)
        if (Result rc = sharing(r.st, true)) return rc;
    const Result rc = open_resolved(r, O_RDWR | O_CREAT | O_TRUNC, OpenMode::read_write, record_size, out);
    // The truncation frees what the old contents held.
    if (rc == code::ok && r.exists && r.st.st_size > 0) give_back(r.abs.drive, static_cast<std::uint64_t>(r.st.st_size));
    return rc;
}

Result PosixSystem::seek(FileHandle f, std::int64_t record) {
    OpenFile* of = file(f);
    if (!of) return code::file_not_open;
    if (not_ready_.count(of->drive)) return code::not_ready;
    if (record < 0 || record > INT64_MAX / of->record_size) return k_negative_seek;
    of->pos = static_cast<std::uint64_t>(record) * of->record_size;
    return code::ok;
}

Result PosixSystem::read(FileHandle f, void* buffer, std::uint32_t count, std::uint32_t& done) {
    done = 0;
    OpenFile* of = file(f);
    if (!of) return code::file_not_open;
    if (not_ready_.count(of->drive)) return code::not_ready;
    const std::uint64_t want = static_cast<std::uint64_t>(count) * of->record_size;
    auto* p = static_cast<char*>(buffer);
    std::uint64_t got = 0;
    while (got < want) {
        ssize_t n = ::pread(of->fd, p + got, std::min<std::uint64_t>(want - got, 1u << 30),
                            static_cast<off_t>(of->pos + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return from_errno(errno);
        if (n == 0) break;
        got += static_cast<std::uint64_t>(n);
    }
    // A partial trailing record is not a record: it is neither counted nor consumed.
    done = static_cast<std::uint32_t>(got / of->record_size);
    of->pos += static_cast<std::uint64_t>(done) * of->record_size;
    return done == count ? code::ok : code::read_past_end;
}

Result PosixSystem::write(FileHandle f, const void* buffer, std::uint32_t count, std::uint32_t& done) {
    done = 0;
    OpenFile* of = file(f);
    if (!of) return code::file_not_open;
    if (not_ready_.count(of->drive)) return code::not_ready;
    if (of->mode != OpenMode::read_write) return code::access_denied;
    const std::uint64_t want = static_cast<std::uint64_t>(count) * of->record_size;
    std::uint64_t allowed = want;
    std::uint64_t size_before = 0;
    auto budget = budget_.find(of->drive);
    if (budget != budget_.end()) {
        struct stat st {};
        if (::fstat(of->fd, &st) != 0) return from_errno(errno);
        size_before = static_cast<std::uint64_t>(st.st_size);
        // Rewriting bytes the file has costs nothing; growing it (a gap
        // before the position included) costs what it grows.
        const std::uint64_t limit = size_before + budget->second;  // largest size the file may reach
        allowed = limit > of->pos ? std::min(want, limit - of->pos) : 0;
    }
    const auto* p = static_cast<const char*>(buffer);
    std::uint64_t put = 0;
    bool full = allowed < want;
    while (put < allowed) {
        ssize_t n = ::pwrite(of->fd, p + put, std::min<std::uint64_t>(allowed - put, 1u << 30),
                             static_cast<off_t>(of->pos + put));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != ENOSPC && errno != EDQUOT) return from_errno(errno);
        if (n <= 0) {
            full = true;  // the host's own disk is full
            break;
        }
        put += static_cast<std::uint64_t>(n);
    }
    if (budget != budget_.end() && of->pos + put > size_before) take(of->drive, of->pos + put - size_before);
    // Bytes of a torn last record stay in the file, as a full disk leaves them,
    // but the position stays at the last whole record.
    done = static_cast<std::uint32_t>(put / of->record_size);
    of->pos += static_cast<std::uint64_t>(done) * of->record_size;
    if (done == count) return code::ok;
    // Windows answers a write that found the disk full with 112.
    return full ? code::disk_full : code::short_write;
}

Result PosixSystem::file_size(FileHandle f, std::int64_t& records) {
    records = 0;
    std::uint64_t bytes = 0;
    if (Result rc = file_bytes(f, bytes)) return rc;
    records = static_cast<std::int64_t>(bytes / file(f)->record_size);
    return code::ok;
}

Result PosixSystem::file_bytes(FileHandle f, std::uint64_t& bytes) {
    bytes = 0;
    OpenFile* of = file(f);
    if (!of) return code::file_not_open;
    if (not_ready_.count(of->drive)) return code::not_ready;
    struct stat st {};
    if (::fstat(of->fd, &st) != 0) return from_errno(errno);
    bytes = static_cast<std::uint64_t>(st.st_size);
    return code::ok;
}

Result PosixSystem::position(FileHandle f, std::int64_t& record) {
    record = 0;
    OpenFile* of = file(f);
    if (!of) return code::file_not_open;
    record = static_cast<std::int64_t>(of->pos / of->record_size);
    return code::ok;
}

Result PosixSystem::eof(FileHandle f, bool& at_end) {
    at_end = true;
    std::int64_t records = 0, pos = 0;
    if (Result rc = file_size(f, records)) return rc;
    position(f, pos);
    at_end = pos >= records;
    return code::ok;
}

Result PosixSystem::flush(FileHandle f) {
    OpenFile* of = file(f);
    if (!of) return code::file_not_open;
    if (not_ready_.count(of->drive)) return code::not_ready;
    if (::fsync(of->fd) != 0) return from_errno(errno);
    return code::ok;
}

Result PosixSystem::close(FileHandle f) {
    OpenFile* of = file(f);
    if (!of) return code::file_not_open;
    int rc = ::close(of->fd);
    files_.erase(f.id);
    return rc == 0 ? code::ok : from_errno(errno);
}

// --- process ---------------------------------------------------------------

Result PosixSystem::create_mutex(const std::string& name, bool /*initial_owner*/, MutexHandle& out,
                                 bool& already_existed) {
    out = {};
    already_existed = false;
    int fd = -1;
    if (!name.empty()) {
        if (!make_folders(mutex_folder_)) return from_errno(errno);
        fd = ::open(host_join(mutex_folder_, lock_file_name(name)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return from_errno(errno);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) {
                Result rc = from_errno(errno);
                ::close(fd);
                return rc;
            }
            already_existed = true;  // Windows still hands out a handle to the existing mutex
        }
    }
    out.id = next_id_++;
    mutexes_[out.id] = fd;
    return code::ok;
}

void PosixSystem::close_mutex(MutexHandle m) {
    auto it = mutexes_.find(m.id);
    if (it == mutexes_.end()) return;
    if (it->second >= 0) ::close(it->second);
    mutexes_.erase(it);
}

std::uint32_t PosixSystem::set_error_mode(std::uint32_t mode) {
    std::uint32_t previous = error_mode_;
    error_mode_ = mode;
    return previous;
}

std::uint32_t PosixSystem::tick_count() { return static_cast<std::uint32_t>(host_milliseconds()) + tick_offset_; }

void PosixSystem::beep(std::uint32_t frequency, std::uint32_t duration_ms) { beeps_.emplace_back(frequency, duration_ms); }

std::uint32_t PosixSystem::platform_id() { return ver_platform_win32_nt; }

void PosixSystem::exit_process(int code) {
    if (throw_on_exit_) throw ProcessExit{code};
    std::fflush(nullptr);
    ::_exit(code);
}

}  // namespace platform::posix
