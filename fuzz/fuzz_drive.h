// A simulated drive C: in a fresh host folder for the fuzz targets, and the
// way their inputs carry several files at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/posix/posix_system.h"

namespace fuzz_support {

using Bytes = std::vector<std::uint8_t>;

// A fresh host folder, removed with everything in it at the end.
// Memory-backed when the host has it: the runs are many and small.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* prefix = "korvelt-fuzz-");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Replaces the host file `p` with `size` bytes from `data`.
void write_host(const std::filesystem::path& p, const std::uint8_t* data, std::size_t size);

class TempDrive {
public:
    TempDrive();
    ~TempDrive();
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    platform::posix::PosixSystem& sys() { return *sys_; }
    const std::filesystem::path& root() const { return folder_.path(); }

    // Empties the folder below the drive root (created when missing).
    void clear(const std::string& folder);
    // `rel` is a host path below the drive root.
    void put(const std::string& rel, std::span<const std::uint8_t> bytes);
    std::optional<Bytes> get(const std::string& rel) const;

private:
    ScratchFolder folder_;  // outlives sys_
    std::unique_ptr<platform::posix::PosixSystem> sys_;
};

// Sends what the tools print (stdout and stderr) nowhere while it lives.
// The fuzz targets send the sanitizers' reports to a copy of stderr first
// (keep_reports.h), so a fault inside stays visible.
class QuietOutput {
public:
    QuietOutput();
    ~QuietOutput();
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    int saved_out_ = -1;
    int saved_err_ = -1;
};

// Splits an input into `count` files: each is a 32-bit little-endian length
// and that many bytes (cut to what is left). 0xFFFFFFFF, or an input that
// ends before the length, leaves the file out.
std::vector<std::optional<std::span<const std::uint8_t>>> split_files(const std::uint8_t* data, std::size_t size,
                                                                      std::size_t count);
// The opposite, for seeds and tests.
Bytes join_files(const std::vector<std::optional<Bytes>>& files);

}  // namespace fuzz_support
