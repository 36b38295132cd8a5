#include "common/copy_file.h"

#include <array>
#include <cstdint>
#include <string>

#include "platform/win_path.h"

namespace common {

namespace {

constexpr std::uint32_t block_size = 4096;
constexpr std::uint64_t space_margin = 4096;

}  // namespace

platform::Result room_for_copy(platform::System& system, platform::FileHandle source) {
    std::uint64_t size = 0;
    std::uint64_t free = 0;
    platform::Result r = system.file_bytes(source, size);
    if (r == platform::code::ok) r = system.free_space(0, free);
    if (r == platform::code::ok && free < size + space_margin) r = platform::code::disk_full;
    return r;
}

bool copy_file(platform::System& system, RunState& state, const std::string& source, const std::string& target) {
    platform::FileHandle in;
    state.io_status = system.open_file(source, platform::OpenMode::read_only, 1, in);
    if (state.io_status != platform::code::ok) return false;

    platform::Result r = room_for_copy(system, in);
    if (r != platform::code::ok) {
        system.close(in);
        state.io_status = r;
        return false;
    }

    // Creating the target empties it; when it is the source itself (a setup
    // started from the installed folder) Windows refuses with "in use", and
    // so must every system, or the file is lost.
    std::string cwd;
    system.get_current_directory(cwd);
    const std::string from = platform::winpath::canonical(source, cwd);
    if (!from.empty() && from == platform::winpath::canonical(target, cwd)) {
        system.close(in);
        state.io_status = platform::code::sharing_violation;
        return false;
    }

    platform::FileHandle out;
    state.io_status = system.create_file(target, 1, out);
    if (state.io_status != platform::code::ok) {
        system.close(in);
        return false;
    }

    // From here a failure must not leave a partial target behind that a
    // later step would take for the whole file.
    auto fail = [&](platform::Result code) {
        system.close(out);
        system.close(in);
        system.delete_file(target);
        state.io_status = code;
        return false;
    };

    std::array<std::uint8_t, block_size> block;
    for (;;) {
        std::uint32_t got = 0;
        r = system.read(in, block.data(), block_size, got);
        if (r != platform::code::ok && r != platform::code::read_past_end) return fail(r);
        if (got > 0) {
            std::uint32_t put = 0;
            r = system.write(out, block.data(), got, put);
            if (put < got) return fail(r != platform::code::ok ? r : platform::code::short_write);
        }
        if (got < block_size) break;
    }

    r = system.close(out);
    system.close(in);
    if (r != platform::code::ok) {
        system.delete_file(target);
        state.io_status = r;
        return false;
    }
    state.io_status = platform::code::ok;
    return true;
}

bool delete_file_patiently(platform::System& system, const std::string& path, const std::function<void()>& pause) {
    for (int attempt = 0;; ++attempt) {
        const platform::Result r = system.delete_file(path);
        if (r == platform::code::ok || r == platform::code::file_not_found) return true;
        if (attempt == 2) return false;
        if (pause) pause();
    }
}

}  // namespace common
