// A system that passes every call on to another one: the base of the
// wrappers that change or watch a few calls (the unattended installer's
// process end, korvelt-tool's progress count). A wrapper overrides only what
// it changes, so a new operation of System reaches every wrapper at once.
#pragma once

#include <cstdlib>

#include "platform/system.h"

namespace platform {

class ForwardingSystem : public System {
public:
    explicit ForwardingSystem(System& inner) : inner_(inner) {}

    Result get_current_directory(std::string& out) override { return inner_.get_current_directory(out); }
    Result set_current_directory(const std::string& path) override { return inner_.set_current_directory(path); }
    Result create_directory(const std::string& path) override { return inner_.create_directory(path); }
    Result find_files(const std::string& pattern, std::uint32_t mask, std::vector<DirEntry>& out) override {
        return inner_.find_files(pattern, mask, out);
    }
    bool file_exists(const std::string& path) override { return inner_.file_exists(path); }
    Result delete_file(const std::string& path) override { return inner_.delete_file(path); }
    Result rename_file(const std::string& from, const std::string& to) override { return inner_.rename_file(from, to); }
    Result link_file(const std::string& existing, const std::string& new_name) override {
        return inner_.link_file(existing, new_name);
    }
    Result set_attributes(const std::string& path, std::uint32_t bits) override {
        return inner_.set_attributes(path, bits);
    }
    Result free_space(char drive, std::uint64_t& bytes) override { return inner_.free_space(drive, bytes); }

    Result open_file(const std::string& path, OpenMode mode, std::uint32_t record_size, FileHandle& out) override {
        return inner_.open_file(path, mode, record_size, out);
    }
    Result create_file(const std::string& path, std::uint32_t record_size, FileHandle& out) override {
        return inner_.create_file(path, record_size, out);
    }
    Result seek(FileHandle f, std::int64_t record) override { return inner_.seek(f, record); }
    Result read(FileHandle f, void* buffer, std::uint32_t count, std::uint32_t& done) override {
        return inner_.read(f, buffer, count, done);
    }
    Result write(FileHandle f, const void* buffer, std::uint32_t count, std::uint32_t& done) override {
        return inner_.write(f, buffer, count, done);
    }
    Result file_size(FileHandle f, std::int64_t& records) override { return inner_.file_size(f, records); }
    Result file_bytes(FileHandle f, std::uint64_t& bytes) override { return inner_.file_bytes(f, bytes); }
    Result position(FileHandle f, std::int64_t& record) override { return inner_.position(f, record); }
    Result eof(FileHandle f, bool& at_end) override { return inner_.eof(f, at_end); }
    Result flush(FileHandle f) override { return inner_.flush(f); }
    Result close(FileHandle f) override { return inner_.close(f); }

    Result create_mutex(const std::string& name, bool initial_owner, MutexHandle& out, bool& already_existed) override {
        return inner_.create_mutex(name, initial_owner, out, already_existed);
    }
    void close_mutex(MutexHandle m) override { inner_.close_mutex(m); }
    std::uint32_t set_error_mode(std::uint32_t mode) override { return inner_.set_error_mode(mode); }
    std::uint32_t tick_count() override { return inner_.tick_count(); }
    void beep(std::uint32_t frequency, std::uint32_t duration_ms) override { inner_.beep(frequency, duration_ms); }
    std::uint32_t platform_id() override { return inner_.platform_id(); }
    [[noreturn]] void exit_process(int code) override {
        inner_.exit_process(code);
        std::abort();  // never reached: the inner system does not return either
    }

protected:
    System& inner() { return inner_; }

private:
    System& inner_;
};

}  // namespace platform
