// The operating system as the program sees it: Windows semantics everywhere.
// Paths are code page 1252 byte strings with drive letters and backslashes;
// every operation answers with a result code (0, a Windows error code, or
// 100 / 101 for a short read / short write of records).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

using Result = std::int32_t;

// Result codes the program relies on.
namespace code {
inline constexpr Result ok = 0;
inline constexpr Result invalid_function = 1;  // e.g. no hard links on this drive
inline constexpr Result file_not_found = 2;
inline constexpr Result path_not_found = 3;
inline constexpr Result access_denied = 5;
inline constexpr Result not_same_device = 17;
inline constexpr Result invalid_handle = 6;
inline constexpr Result not_ready = 21;
inline constexpr Result sharing_violation = 32;
inline constexpr Result lock_violation = 33;
inline constexpr Result not_supported = 50;
inline constexpr Result file_exists = 80;
inline constexpr Result invalid_parameter = 87;
inline constexpr Result disk_full = 112;
inline constexpr Result invalid_name = 123;
inline constexpr Result already_exists = 183;
inline constexpr Result no_more_files = 18;
inline constexpr Result read_past_end = 100;  // fewer records read than asked for
inline constexpr Result short_write = 101;    // fewer records written than asked for
inline constexpr Result file_not_open = 103;
}  // namespace code

// Attribute bits of directory entries and of the search mask.
namespace attr {
inline constexpr std::uint32_t read_only = 0x01;
inline constexpr std::uint32_t hidden = 0x02;
inline constexpr std::uint32_t system = 0x04;
inline constexpr std::uint32_t volume = 0x08;
inline constexpr std::uint32_t directory = 0x10;
inline constexpr std::uint32_t archive = 0x20;
}  // namespace attr

// Process error mode bits.
inline constexpr std::uint32_t sem_failcriticalerrors = 0x0001;
inline constexpr std::uint32_t sem_noopenfileerrorbox = 0x8000;

inline constexpr std::uint32_t ver_platform_win32_nt = 2;

enum class OpenMode { read_only, read_write };

// An open file of fixed-size records. Value type; 0 is "no file".
struct FileHandle {
    std::uint32_t id = 0;
    bool valid() const { return id != 0; }
};

struct MutexHandle {
    std::uint32_t id = 0;
    bool valid() const { return id != 0; }
};

// Local calendar time of a directory entry's last write.
struct FileTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    auto operator<=>(const FileTime&) const = default;
};

struct DirEntry {
    std::string name;  // code page 1252, as stored
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    FileTime last_write;
};

class System {
public:
    virtual ~System() = default;

    // --- paths and folders -------------------------------------------------
    // "C:\" style, always with drive letter; no trailing backslash except at a root.
    virtual Result get_current_directory(std::string& out) = 0;
    virtual Result set_current_directory(const std::string& path) = 0;
    // Fails (with a code, changing nothing) when the folder exists already.
    virtual Result create_directory(const std::string& path) = 0;
    // Entries matching the last component of `pattern` (wildcards * and ?).
    // Hidden and system entries only when their bit is in `mask`; folders
    // only when attr::directory is in `mask`. Result 2 / 18 when nothing
    // matches, 3 when the folder is missing, 21 when the drive is not ready.
    virtual Result find_files(const std::string& pattern, std::uint32_t mask, std::vector<DirEntry>& out) = 0;
    virtual bool file_exists(const std::string& path) = 0;
    virtual Result delete_file(const std::string& path) = 0;
    // Replaces an existing target, atomically where the system can
    // (MoveFileEx with replace and write-through). A read-only target or one
    // held open is not replaced (5); a source held open is not moved (32).
    virtual Result rename_file(const std::string& from, const std::string& to) = 0;
    // Gives the file `existing` the second name `new_name` (a hard link, as
    // CreateHardLink): both names are the same file, its contents and its
    // attributes, until one of them is deleted or replaced. Same drive only
    // (17); `new_name` must not exist (183); a drive without hard links (a
    // FAT stick) answers 1 or 50.
    virtual Result link_file(const std::string& existing, const std::string& new_name) = 0;
    // Sets the read-only, hidden and system bits (attr::) of a file or
    // folder to `bits`; other bits are ignored.
    virtual Result set_attributes(const std::string& path, std::uint32_t bits) = 0;
    // Free bytes on a drive; drive 0 means the current drive.
    virtual Result free_space(char drive, std::uint64_t& bytes) = 0;

    // --- files of fixed-size records --------------------------------------
    virtual Result open_file(const std::string& path, OpenMode mode, std::uint32_t record_size, FileHandle& out) = 0;
    // Creates or truncates, opened read-write.
    virtual Result create_file(const std::string& path, std::uint32_t record_size, FileHandle& out) = 0;
    virtual Result seek(FileHandle f, std::int64_t record) = 0;
    // Reads/writes up to `count` records; `done` tells how many whole records
    // moved. A short read answers 100, a short write 101.
    virtual Result read(FileHandle f, void* buffer, std::uint32_t count, std::uint32_t& done) = 0;
    virtual Result write(FileHandle f, const void* buffer, std::uint32_t count, std::uint32_t& done) = 0;
    // Number of whole records in the file.
    virtual Result file_size(FileHandle f, std::int64_t& records) = 0;
    // Size in bytes (a partial trailing record counts here).
    virtual Result file_bytes(FileHandle f, std::uint64_t& bytes) = 0;
    virtual Result position(FileHandle f, std::int64_t& record) = 0;
    virtual Result eof(FileHandle f, bool& at_end) = 0;
    // Forces written data to the medium (used before a rename that commits).
    virtual Result flush(FileHandle f) = 0;
    virtual Result close(FileHandle f) = 0;

    // --- process ------------------------------------------------------------
    // `already_existed` is the last error 183 right after the creation.
    virtual Result create_mutex(const std::string& name, bool initial_owner, MutexHandle& out, bool& already_existed) = 0;
    virtual void close_mutex(MutexHandle m) = 0;
    virtual std::uint32_t set_error_mode(std::uint32_t mode) = 0;
    virtual std::uint32_t tick_count() = 0;
    virtual void beep(std::uint32_t frequency, std::uint32_t duration_ms) = 0;
    virtual std::uint32_t platform_id() = 0;
    // Ends the process at once: no module finalisation, no exit handlers.
    [[noreturn]] virtual void exit_process(int code) = 0;
};

// Thrown by a simulated system whose exit is "catchable" (tests, the
// simulator): the run has ended with this exit code.
struct ProcessExit {
    int code;
};

}  // namespace platform
