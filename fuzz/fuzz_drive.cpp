#include "fuzz/fuzz_drive.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include <fstream>
#include <iterator>

namespace fuzz_support {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(const char* prefix) {
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void write_host(const fs::path& p, const std::uint8_t* data, std::size_t size) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

TempDrive::TempDrive() {
    platform::posix::PosixConfig config;
    config.drives['C'] = root().string();
    config.mutex_folder = (root() / ".mutex").string();
    sys_ = std::make_unique<platform::posix::PosixSystem>(std::move(config));
}

TempDrive::~TempDrive() { sys_.reset(); }

void TempDrive::clear(const std::string& folder) {
    std::error_code ec;
    fs::remove_all(root() / folder, ec);
    fs::create_directories(root() / folder);
}

void TempDrive::put(const std::string& rel, std::span<const std::uint8_t> bytes) {
    write_host(root() / rel, bytes.data(), bytes.size());
}

std::optional<Bytes> TempDrive::get(const std::string& rel) const {
    std::ifstream in(root() / rel, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

QuietOutput::QuietOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    saved_out_ = ::dup(1);
    saved_err_ = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::close(null);
    }
}

QuietOutput::~QuietOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (saved_out_ >= 0) {
        ::dup2(saved_out_, 1);
        ::close(saved_out_);
    }
    if (saved_err_ >= 0) {
        ::dup2(saved_err_, 2);
        ::close(saved_err_);
    }
}

std::vector<std::optional<std::span<const std::uint8_t>>> split_files(const std::uint8_t* data, std::size_t size,
                                                                      std::size_t count) {
    std::vector<std::optional<std::span<const std::uint8_t>>> out(count);
    std::size_t at = 0;
    for (std::size_t i = 0; i < count && size - at >= 4; ++i) {
        const std::uint32_t len = static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
                                  static_cast<std::uint32_t>(data[at + 2]) << 16 |
                                  static_cast<std::uint32_t>(data[at + 3]) << 24;
        at += 4;
        if (len == 0xFFFFFFFFu) continue;
        const std::size_t n = std::min<std::size_t>(len, size - at);
        out[i] = std::span<const std::uint8_t>(data + at, n);
        at += n;
    }
    return out;
}

Bytes join_files(const std::vector<std::optional<Bytes>>& files) {
    Bytes out;
    for (const auto& f : files) {
        const std::uint32_t len = f ? static_cast<std::uint32_t>(f->size()) : 0xFFFFFFFFu;
        for (int s = 0; s < 32; s += 8) out.push_back(static_cast<std::uint8_t>(len >> s));
        if (f) out.insert(out.end(), f->begin(), f->end());
    }
    return out;
}

}  // namespace fuzz_support
