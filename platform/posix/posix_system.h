// A Windows machine simulated on a Linux file system: drive letters map to
// host folders, names are found without regard to case (code page 1252 upper
// case), host names are the UTF-8 form of the code page 1252 names, and
// every answer is the Windows result code the program expects.
//
// What the host cannot show is kept here:
// - hidden and system attributes live in the extended attribute
//   "user.korvelt.attributes" (in this object when the host refuses it);
//   read-only is "no write permission bit" for a file, so it holds for root
//   too, and kept with hidden and system for a folder (Windows still makes
//   files in a read-only folder);
// - set_free_space() gives a drive a budget of free bytes, as a disk of
//   that much room: free_space() answers it, it shrinks as files on the
//   drive grow (a write past the end, a gap before it included) and grows
//   as they shrink (a truncating creation) or go (a deletion, a rename to
//   another drive). A write that does not fit writes what fits, as a full
//   disk cuts it, and answers 112 with the whole records written. Bytes
//   count one for one (no clusters); folders cost nothing; the budget is
//   this object's, so changes made beside it (the host, another process)
//   do not move it;
// - link_file() is link(2) within one drive: the second name shares the
//   host file, so its contents, read-only, hidden and system bits and its
//   budget bytes (a second name takes none; deleting or replacing one name
//   frees nothing while the other remains). set_no_hard_links() makes a
//   drive answer 1 to it, as a FAT drive does; another drive answers 17,
//   a read-only file or a folder 5 (NTFS links no read-only file);
//   the open handles of this system do not keep a file from a second name.
//   Renaming a name onto another name of the same file leaves only the
//   target name, as NTFS does (rename(2) would keep both);
// - set_not_ready() makes every operation on a drive, open files included,
//   answer 21;
// - named mutexes are lock files with flock(), real across processes.
//   The first handle holds the lock; a later one (this process or another)
//   gets a handle and `already_existed`. Only the holder keeps the name
//   alive: once it closes, the next creation is new again.
// - sharing as Windows applies it to the program's open modes: a read-only
//   open shares reading only, a read-write open or a creation shares
//   nothing. So while a file is open, a second open that writes, a creation
//   over it, its deletion and its renaming answer 32 (replacing it by a
//   rename answers 5), and a writer keeps out readers too. Open files are
//   known by the host file (device and inode), whatever spelling reached
//   them. This holds among the handles of one PosixSystem, which is one
//   program; another program holding a file is what the fault decorator's
//   mark_in_use() stands for.
//
// Files are plain descriptors with no user-space buffer, so whatever a crash
// leaves on disk is exactly what had been written.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/system.h"

namespace platform::posix {

struct PosixConfig {
    std::map<char, std::string> drives;  // letter (either case) -> host folder
    std::string current_directory = "C:\\";
    // exit_process throws ProcessExit{code} (tests, the simulator) instead of ending the process.
    bool throw_on_exit = true;
    // Folder of the mutex lock files. Empty: one folder per drive map under
    // /tmp/korvelt-mutex-<uid>/, so systems over the same drives share their
    // mutexes while tests on their own temporary drives stay apart.
    std::string mutex_folder;
};

class PosixSystem : public System {
public:
    explicit PosixSystem(PosixConfig config);
    ~PosixSystem() override;
    PosixSystem(const PosixSystem&) = delete;
    PosixSystem& operator=(const PosixSystem&) = delete;

    // --- controls of the simulation ----------------------------------------
    void set_free_space(char drive, std::uint64_t bytes);
    void clear_free_space(char drive);  // back to the host's figure
    void set_not_ready(char drive, bool not_ready);
    void set_no_hard_links(char drive, bool none);
    // Sets read_only, hidden and system of a file or folder (other bits are ignored).
    Result set_attributes(const std::string& path, std::uint32_t bits) override;
    // Attributes as a directory search reports them.
    Result get_attributes(const std::string& path, std::uint32_t& bits);
    // The host path a Windows path stands for (an existing entry found
    // without regard to case, else the new name as written). 0, 3, 21 or 123.
    Result host_path_of(const std::string& path, std::string& host);
    // tick_count() = host milliseconds + offset (mod 2^32).
    void set_tick_offset(std::uint32_t offset);
    // Makes tick_count() answer `value` now and count on from there.
    void set_tick_count(std::uint32_t value);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> beeps() const { return beeps_; }  // (frequency, ms)
    std::uint32_t error_mode() const { return error_mode_; }
    const std::string& mutex_folder() const { return mutex_folder_; }

    // --- System -------------------------------------------------------------
    Result get_current_directory(std::string& out) override;
    Result set_current_directory(const std::string& path) override;
    Result create_directory(const std::string& path) override;
    Result find_files(const std::string& pattern, std::uint32_t mask, std::vector<DirEntry>& out) override;
    bool file_exists(const std::string& path) override;
    Result delete_file(const std::string& path) override;
    Result rename_file(const std::string& from, const std::string& to) override;
    Result link_file(const std::string& existing, const std::string& new_name) override;
    Result free_space(char drive, std::uint64_t& bytes) override;

    Result open_file(const std::string& path, OpenMode mode, std::uint32_t record_size, FileHandle& out) override;
    Result create_file(const std::string& path, std::uint32_t record_size, FileHandle& out) override;
    Result seek(FileHandle f, std::int64_t record) override;
    Result read(FileHandle f, void* buffer, std::uint32_t count, std::uint32_t& done) override;
    Result write(FileHandle f, const void* buffer, std::uint32_t count, std::uint32_t& done) override;
    Result file_size(FileHandle f, std::int64_t& records) override;
    Result file_bytes(FileHandle f, std::uint64_t& bytes) override;
    Result position(FileHandle f, std::int64_t& record) override;
    Result eof(FileHandle f, bool& at_end) override;
    Result flush(FileHandle f) override;
    Result close(FileHandle f) override;

    Result create_mutex(const std::string& name, bool initial_owner, MutexHandle& out, bool& already_existed) override;
    void close_mutex(MutexHandle m) override;
    std::uint32_t set_error_mode(std::uint32_t mode) override;
    std::uint32_t tick_count() override;
    void beep(std::uint32_t frequency, std::uint32_t duration_ms) override;
    std::uint32_t platform_id() override;
    [[noreturn]] void exit_process(int code) override;

private:
    struct Resolved;
    struct OpenFile {
        int fd = -1;
        std::uint32_t record_size = 1;
        OpenMode mode = OpenMode::read_only;
        char drive = 0;
        std::uint64_t pos = 0;  // bytes
        dev_t dev = 0;          // the host file, for sharing
        ino_t ino = 0;
    };

    Result resolve(const std::string& path, Resolved& r);
    Result resolve_folder(const std::string& path, Resolved& r);
    Result drive_root(char drive, std::string& root) const;
    std::uint32_t host_attributes(const std::string& host, bool is_dir, unsigned mode) const;
    OpenFile* file(FileHandle f);
    // 32 when an open handle of this system keeps the host file `st` from
    // an access that writes (or deletes), or, for `writing` false, reads.
    Result sharing(const struct stat& st, bool writing) const;
    Result open_resolved(const Resolved& r, int flags, OpenMode mode, std::uint32_t record_size, FileHandle& out);
    // The budget of a drive that has one: bytes given back, bytes taken, room for more.
    void give_back(char drive, std::uint64_t bytes);
    void take(char drive, std::uint64_t bytes);
    bool has_room(char drive, std::uint64_t bytes) const;

    std::map<char, std::string> drives_;
    std::string cwd_;
    bool throw_on_exit_;
    std::string mutex_folder_;
    std::map<char, std::uint64_t> budget_;  // drives with a set free space
    std::set<char> not_ready_;
    std::set<char> no_hard_links_;
    std::map<std::string, std::uint32_t> attribute_registry_;  // when the host has no extended attributes
    std::map<std::uint32_t, OpenFile> files_;
    std::map<std::uint32_t, int> mutexes_;  // id -> lock file descriptor (-1: unnamed)
    std::uint32_t next_id_ = 1;
    std::uint32_t tick_offset_ = 0;
    std::uint32_t error_mode_ = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> beeps_;
};

}  // namespace platform::posix
