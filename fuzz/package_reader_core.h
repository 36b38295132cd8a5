// One run of the package reader over arbitrary bytes, the way the
// extraction drives it, with the checks that must hold for any input.
// Shared by the libFuzzer target and a unit test over a few seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/fuzz_drive.h"
#include "platform/posix/posix_system.h"

namespace package_fuzz {

struct RunOutcome {
    bool opened = false;
    bool catalogue_ok = false;
    std::uint16_t stop_step = 0;     // step of the fault that stopped the run; 0 when none
    std::size_t files_written = 0;   // files left below the target drive's program folder
    std::string violation;           // empty unless a rule was broken
};

class ReaderHarness {
public:
    ReaderHarness();
    ReaderHarness(const ReaderHarness&) = delete;
    ReaderHarness& operator=(const ReaderHarness&) = delete;

    // The first 1891 bytes are the catalogue (the whole input when it is
    // shorter), the rest the data file. Writes onto a fresh target drive
    // that holds the program's folder tree.
    RunOutcome run(const std::uint8_t* data, std::size_t size);

private:
    fuzz_support::ScratchFolder folder_{"korvelt-pkgfuzz-"};  // outlives sys_
    std::filesystem::path root_ = folder_.path();
    std::unique_ptr<platform::posix::PosixSystem> sys_;
};

}  // namespace package_fuzz
