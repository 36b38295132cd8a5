// The file walk and the hex form; the hashing itself is the backend's.
#include "platform/sha256.h"

#include <string_view>
#include <vector>

namespace platform {

Result sha256_file(System& sys, const std::string& path, Sha256Digest& digest,
                   const std::function<void()>& progress) {
    FileHandle f;
    if (Result r = sys.open_file(path, OpenMode::read_only, 1, f); r != code::ok) return r;
    Sha256 hasher;
    std::vector<std::uint8_t> buffer(64 * 1024);
    Result result = code::ok;
    for (;;) {
        std::uint32_t done = 0;
        const Result r = sys.read(f, buffer.data(), static_cast<std::uint32_t>(buffer.size()), done);
        if (done > buffer.size()) done = 0;  // never trust a count beyond the buffer
        if (progress) progress();
        if (!hasher.update(buffer.data(), done)) {
            result = hash_failed;
            break;
        }
        // A short read is the end of the file; anything else is a failure.
        if (r == code::read_past_end) break;
        if (r != code::ok) {
            result = r;
            break;
        }
        if (done == 0) break;
    }
    const Result closed = sys.close(f);
    if (result == code::ok && closed != code::ok) result = closed;
    if (result == code::ok && !hasher.finish(digest)) result = hash_failed;
    return result;
}

std::string to_hex(const Sha256Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (std::uint8_t b : digest) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

bool from_hex(std::string_view hex, Sha256Digest& digest) {
    if (hex.size() != 64) return false;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < 32; ++i) {
        const int hi = value(hex[2 * i]), lo = value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        digest[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return true;
}

}  // namespace platform
