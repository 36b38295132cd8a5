// The real Windows machine behind the System interface. Every call goes to
// the W functions; texts are converted from code page 1252 explicitly, so
// the program behaves the same whatever the machine's ANSI code page is.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/system.h"

namespace platform::win32 {

class Win32System final : public System {
public:
    Win32System() = default;
    ~Win32System() override;
    Win32System(const Win32System&) = delete;
    Win32System& operator=(const Win32System&) = delete;

    Result get_current_directory(std::string& out) override;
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
    struct OpenFile {
        void* handle;
        std::uint32_t record_size;
    };
    Result open_with(const std::string& path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                     std::uint32_t record_size, FileHandle& out);
    OpenFile* lookup(FileHandle f);

    std::map<std::uint32_t, OpenFile> files_;
    std::map<std::uint32_t, void*> mutexes_;
    std::uint32_t next_id_ = 1;
};

// Path text for the W calls: code page 1252 -> UTF-16, with runs of
// backslashes after the start read as one ("C:\" + "\DIR" gives "C:\\DIR").
// A leading pair stays, it names a network share.
std::wstring wide_path(const std::string& path);

}  // namespace platform::win32
