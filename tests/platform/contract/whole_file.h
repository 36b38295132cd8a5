// A whole file written or read in one go through a System, as records of
// one byte: the short way for tests to lay out and inspect a drive.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system.h"

namespace contract {

inline platform::Result put_file(platform::System& sys, const std::string& path, const std::string& bytes) {
    platform::FileHandle f;
    if (platform::Result rc = sys.create_file(path, 1, f)) return rc;
    std::uint32_t done = 0;
    platform::Result rc = sys.write(f, bytes.data(), static_cast<std::uint32_t>(bytes.size()), done);
    platform::Result rc2 = sys.close(f);
    return rc ? rc : rc2;
}

// "<cannot open>" when the file cannot be opened.
inline std::string get_file(platform::System& sys, const std::string& path) {
    platform::FileHandle f;
    if (sys.open_file(path, platform::OpenMode::read_only, 1, f)) return "<cannot open>";
    std::uint64_t n = 0;
    sys.file_bytes(f, n);
    std::string s(n, '\0');
    std::uint32_t done = 0;
    sys.read(f, s.data(), static_cast<std::uint32_t>(n), done);
    sys.close(f);
    s.resize(done);
    return s;
}

}  // namespace contract
