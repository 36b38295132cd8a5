// SHA-256 from the operating system's own cryptography: BCrypt on Windows,
// OpenSSL's libcrypto elsewhere. Incremental, so a file of any size is
// hashed with one fixed buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // False once the system's hashing has failed (never in practice); the
    // digest is then worthless and finish() answers false too.
    bool update(const void* bytes, std::size_t count);
    // The digest of everything passed to update(); the hasher is spent.
    bool finish(Sha256Digest& digest);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Result of sha256_file when the system's hashing failed.
inline constexpr Result hash_failed = 50;  // ERROR_NOT_SUPPORTED

// The digest of a whole file read through `sys` (read-only, in 64 KiB
// pieces). The open or read result, or hash_failed. `progress`, when given,
// is called after every piece read (a caller keeps its windows alive there).
Result sha256_file(System& sys, const std::string& path, Sha256Digest& digest,
                   const std::function<void()>& progress = {});

// 64 lower-case hex digits.
std::string to_hex(const Sha256Digest& digest);
// 64 hex digits of either case; false for anything else.
bool from_hex(std::string_view hex, Sha256Digest& digest);

}  // namespace platform
