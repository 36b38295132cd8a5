#include "platform/win32/win32_system.h"

#include <windows.h>

#include <algorithm>
#include <limits>

#include "base/cp1252.h"

namespace platform::win32 {

namespace {

Result last_error() {
    const DWORD e = GetLastError();
    // A failed call always names its reason; never let a failure read as 0.
    return e == 0 ? code::invalid_parameter : static_cast<Result>(e);
}

// A drive letter in use. Wine's drive list is read when its services start,
// so a letter mapped later is found by its root instead.
bool drive_present(char letter) {
    if (GetLogicalDrives() & (1u << (letter - 'A'))) return true;
    const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', 0};
    return GetFileAttributesW(root) != INVALID_FILE_ATTRIBUTES;
}

// Windows answers 3 for a path on a drive that does not exist; Wine says 2.
// Programs test for 3, so the missing drive is told apart here.
Result path_error(const std::string& path) {
    const Result r = last_error();
    if (r != code::file_not_found || path.size() < 2 || path[1] != ':') return r;
    char letter = path[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return r;
    return drive_present(letter) ? r : code::path_not_found;
}

std::wstring to_wide(const std::string& cp) {
    const std::u16string u16 = base::cp1252_to_utf16(cp);
    return std::wstring(u16.begin(), u16.end());
}

bool from_wide(const wchar_t* w, std::string& out) {
    std::u16string u16;
    for (; *w; ++w) u16.push_back(static_cast<char16_t>(*w));
    return base::utf16_to_cp1252(u16, out);
}

constexpr Result negative_seek = 131;

// Windows refuses to write, replace or delete a read-only file. Wine leaves
// that to the host's permissions, which the super-user passes; asking first
// gives the same answer everywhere.
bool read_only_file(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// A torn record at the end of a transfer is not a record: the position goes
// back to the last whole one, so the next call starts at a record boundary.
void back_to_record(HANDLE h, DWORD moved, std::uint32_t record_size) {
    const DWORD torn = moved % record_size;
    if (torn == 0) return;
    LARGE_INTEGER back;
    back.QuadPart = -static_cast<LONGLONG>(torn);
    SetFilePointerEx(h, back, nullptr, FILE_CURRENT);
}

std::uint64_t join64(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

FileTime local_time(const FILETIME& utc) {
    FILETIME local;
    SYSTEMTIME st;
    FileTime t;
    if (FileTimeToLocalFileTime(&utc, &local) && FileTimeToSystemTime(&local, &st)) {
        t.year = st.wYear;
        t.month = st.wMonth;
        t.day = st.wDay;
        t.hour = st.wHour;
        t.minute = st.wMinute;
        t.second = st.wSecond;
    }
    return t;
}

}  // namespace

std::wstring wide_path(const std::string& path) {
    std::string clean;
    clean.reserve(path.size());
    for (char c : path) {
        // Windows reads '/' as '\\'; Wine would take a leading one for a host path.
        if (c == '/') c = '\\';
        if (c == '\\' && clean.size() >= 2 && clean.back() == '\\') continue;
        clean.push_back(c);
    }
    return to_wide(clean);
}

Win32System::~Win32System() {
    for (auto& [id, f] : files_) CloseHandle(f.handle);
    for (auto& [id, m] : mutexes_) CloseHandle(m);
}

// --- paths and folders ---------------------------------------------------

Result Win32System::get_current_directory(std::string& out) {
    const DWORD need = GetCurrentDirectoryW(0, nullptr);
    if (need == 0) return last_error();
    std::wstring buf(need, L'\0');
    const DWORD got = GetCurrentDirectoryW(need, buf.data());
    if (got == 0 || got >= need) return last_error();
    buf.resize(got);
    if (!from_wide(buf.c_str(), out)) return code::invalid_name;
    return code::ok;
}

Result Win32System::set_current_directory(const std::string& path) {
    return SetCurrentDirectoryW(wide_path(path).c_str()) ? code::ok : path_error(path);
}

Result Win32System::create_directory(const std::string& path) {
    return CreateDirectoryW(wide_path(path).c_str(), nullptr) ? code::ok : path_error(path);
}

Result Win32System::find_files(const std::string& pattern, std::uint32_t mask, std::vector<DirEntry>& out) {
    out.clear();
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(wide_path(pattern).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return path_error(pattern);
    // Entries whose special bits the caller did not ask for stay unseen.
    const DWORD excluded = ~mask & (attr::hidden | attr::system | attr::volume | attr::directory);
    do {
        if (fd.dwFileAttributes & excluded) continue;
        DirEntry e;
        // A name without a code page 1252 form is reached by its short name.
        if (!from_wide(fd.cFileName, e.name) && (fd.cAlternateFileName[0] == 0 || !from_wide(fd.cAlternateFileName, e.name)))
            continue;
        e.attributes = fd.dwFileAttributes & 0xFF;
        e.size = join64(fd.nFileSizeHigh, fd.nFileSizeLow);
        e.last_write = local_time(fd.ftLastWriteTime);
        out.push_back(std::move(e));
    } while (FindNextFileW(h, &fd));
    const DWORD end = GetLastError();
    FindClose(h);
    if (end != ERROR_NO_MORE_FILES) return static_cast<Result>(end);
    // File systems answer in their own order; the program lists in name order.
    std::sort(out.begin(), out.end(), [](const DirEntry& x, const DirEntry& y) {
        return base::compare_bytes(base::cp1252_upper(x.name), base::cp1252_upper(y.name)) < 0;
    });
    return out.empty() ? code::no_more_files : code::ok;
}

bool Win32System::file_exists(const std::string& path) {
    const DWORD a = GetFileAttributesW(wide_path(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

Result Win32System::delete_file(const std::string& path) {
    const std::wstring w = wide_path(path);
    if (read_only_file(w)) return code::access_denied;
    return DeleteFileW(w.c_str()) ? code::ok : path_error(path);
}

Result Win32System::rename_file(const std::string& from, const std::string& to) {
    const std::wstring target = wide_path(to);
    if (read_only_file(target) && GetFileAttributesW(wide_path(from).c_str()) != INVALID_FILE_ATTRIBUTES)
        return code::access_denied;
    return MoveFileExW(wide_path(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? code::ok
               : path_error(from);
}

Result Win32System::link_file(const std::string& existing, const std::string& new_name) {
    return CreateHardLinkW(wide_path(new_name).c_str(), wide_path(existing).c_str(), nullptr) ? code::ok
                                                                                              : path_error(existing);
}

Result Win32System::set_attributes(const std::string& path, std::uint32_t bits) {
    constexpr DWORD settable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const std::wstring w = wide_path(path);
    const DWORD now = GetFileAttributesW(w.c_str());
    if (now == INVALID_FILE_ATTRIBUTES) return path_error(path);
    // Folders keep their directory bit; a file left without bits is "normal".
    const DWORD others = now & ~(settable | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NORMAL);
    const DWORD want = (bits & settable) | others;
    return SetFileAttributesW(w.c_str(), want ? want : FILE_ATTRIBUTE_NORMAL) ? code::ok : path_error(path);
}

Result Win32System::free_space(char drive, std::uint64_t& bytes) {
    bytes = 0;
    ULARGE_INTEGER avail;
    if (drive == 0) {
        if (!GetDiskFreeSpaceExW(nullptr, &avail, nullptr, nullptr)) return last_error();
    } else {
        const char letter = (drive >= 'a' && drive <= 'z') ? static_cast<char>(drive - 'a' + 'A') : drive;
        if (letter < 'A' || letter > 'Z') return code::invalid_name;
        const std::string root{letter, ':', '\\'};
        if (!GetDiskFreeSpaceExW(wide_path(root).c_str(), &avail, nullptr, nullptr)) return path_error(root);
    }
    bytes = avail.QuadPart;
    return code::ok;
}

// --- files of fixed-size records -----------------------------------------

Result Win32System::open_with(const std::string& path, std::uint32_t access, std::uint32_t share,
                              std::uint32_t disposition, std::uint32_t record_size, FileHandle& out) {
    out = FileHandle{};
    if (record_size == 0) return code::invalid_parameter;
    const std::wstring w = wide_path(path);
    if ((access & GENERIC_WRITE) && read_only_file(w)) return code::access_denied;
    HANDLE h = CreateFileW(w.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return path_error(path);
    const std::uint32_t id = next_id_++;
    files_[id] = OpenFile{h, record_size};
    out.id = id;
    return code::ok;
}

Result Win32System::open_file(const std::string& path, OpenMode mode, std::uint32_t record_size, FileHandle& out) {
    // Readers let other readers in; a writer keeps the file to itself, so a
    // second program opening it hears "in use" (32).
    if (mode == OpenMode::read_only)
        return open_with(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, record_size, out);
    return open_with(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, record_size, out);
}

Result Win32System::create_file(const std::string& path, std::uint32_t record_size, FileHandle& out) {
    return open_with(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, record_size, out);
}

Win32System::OpenFile* Win32System::lookup(FileHandle f) {
    auto it = files_.find(f.id);
    return it == files_.end() ? nullptr : &it->second;
}

Result Win32System::seek(FileHandle f, std::int64_t record) {
    OpenFile* of = lookup(f);
    if (!of) return code::file_not_open;
    if (record < 0 || record > std::numeric_limits<std::int64_t>::max() / of->record_size) return negative_seek;
    LARGE_INTEGER to;
    to.QuadPart = record * of->record_size;
    return SetFilePointerEx(of->handle, to, nullptr, FILE_BEGIN) ? code::ok : last_error();
}

Result Win32System::read(FileHandle f, void* buffer, std::uint32_t count, std::uint32_t& done) {
    done = 0;
    OpenFile* of = lookup(f);
    if (!of) return code::file_not_open;
    const std::uint64_t want = static_cast<std::uint64_t>(count) * of->record_size;
    if (want > std::numeric_limits<DWORD>::max()) return code::invalid_parameter;
    DWORD got = 0;
    if (!ReadFile(of->handle, buffer, static_cast<DWORD>(want), &got, nullptr)) {
        const Result r = last_error();
        back_to_record(of->handle, got, of->record_size);
        done = got / of->record_size;
        return r;
    }
    back_to_record(of->handle, got, of->record_size);
    done = got / of->record_size;
    return done < count ? code::read_past_end : code::ok;
}

Result Win32System::write(FileHandle f, const void* buffer, std::uint32_t count, std::uint32_t& done) {
    done = 0;
    OpenFile* of = lookup(f);
    if (!of) return code::file_not_open;
    const std::uint64_t want = static_cast<std::uint64_t>(count) * of->record_size;
    if (want > std::numeric_limits<DWORD>::max()) return code::invalid_parameter;
    DWORD put = 0;
    if (!WriteFile(of->handle, buffer, static_cast<DWORD>(want), &put, nullptr)) {
        const Result r = last_error();
        back_to_record(of->handle, put, of->record_size);
        done = put / of->record_size;
        return r;
    }
    back_to_record(of->handle, put, of->record_size);
    done = put / of->record_size;
    return done < count ? code::short_write : code::ok;
}

Result Win32System::file_bytes(FileHandle f, std::uint64_t& bytes) {
    bytes = 0;
    OpenFile* of = lookup(f);
    if (!of) return code::file_not_open;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(of->handle, &size)) return last_error();
    bytes = static_cast<std::uint64_t>(size.QuadPart);
    return code::ok;
}

Result Win32System::file_size(FileHandle f, std::int64_t& records) {
    records = 0;
    std::uint64_t bytes = 0;
    const Result r = file_bytes(f, bytes);
    if (r != code::ok) return r;
    records = static_cast<std::int64_t>(bytes / lookup(f)->record_size);
    return code::ok;
}

Result Win32System::position(FileHandle f, std::int64_t& record) {
    record = 0;
    OpenFile* of = lookup(f);
    if (!of) return code::file_not_open;
    LARGE_INTEGER zero{}, at;
    if (!SetFilePointerEx(of->handle, zero, &at, FILE_CURRENT)) return last_error();
    record = at.QuadPart / of->record_size;
    return code::ok;
}

Result Win32System::eof(FileHandle f, bool& at_end) {
    at_end = true;
    OpenFile* of = lookup(f);
    if (!of) return code::file_not_open;
    LARGE_INTEGER zero{}, at, size;
    if (!SetFilePointerEx(of->handle, zero, &at, FILE_CURRENT) || !GetFileSizeEx(of->handle, &size)) return last_error();
    // A torn record at the end is no record: whole records decide.
    at_end = at.QuadPart / of->record_size >= size.QuadPart / of->record_size;
    return code::ok;
}

Result Win32System::flush(FileHandle f) {
    OpenFile* of = lookup(f);
    if (!of) return code::file_not_open;
    return FlushFileBuffers(of->handle) ? code::ok : last_error();
}

Result Win32System::close(FileHandle f) {
    auto it = files_.find(f.id);
    if (it == files_.end()) return code::file_not_open;
    const BOOL ok = CloseHandle(it->second.handle);
    files_.erase(it);
    return ok ? code::ok : last_error();
}

// --- process ---------------------------------------------------------------

Result Win32System::create_mutex(const std::string& name, bool initial_owner, MutexHandle& out, bool& already_existed) {
    out = MutexHandle{};
    already_existed = false;
    HANDLE h = CreateMutexW(nullptr, initial_owner ? TRUE : FALSE, to_wide(name).c_str());
    // Read right away: the next call may change it.
    const DWORD e = GetLastError();
    if (!h) return e == 0 ? code::invalid_parameter : static_cast<Result>(e);
    already_existed = e == ERROR_ALREADY_EXISTS;
    const std::uint32_t id = next_id_++;
    mutexes_[id] = h;
    out.id = id;
    return code::ok;
}

void Win32System::close_mutex(MutexHandle m) {
    auto it = mutexes_.find(m.id);
    if (it == mutexes_.end()) return;
    CloseHandle(it->second);
    mutexes_.erase(it);
}

std::uint32_t Win32System::set_error_mode(std::uint32_t mode) { return SetErrorMode(mode); }

std::uint32_t Win32System::tick_count() { return GetTickCount(); }

void Win32System::beep(std::uint32_t frequency, std::uint32_t duration_ms) { Beep(frequency, duration_ms); }

// Every Windows this program runs on is of the NT family.
std::uint32_t Win32System::platform_id() { return ver_platform_win32_nt; }

void Win32System::exit_process(int code) {
    ExitProcess(static_cast<UINT>(code));
    __builtin_unreachable();
}

}  // namespace platform::win32
