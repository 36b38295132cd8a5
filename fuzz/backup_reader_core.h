// One run of the backup set reader over arbitrary bytes, with the checks
// that must hold for any input. Shared by the libFuzzer target and a unit
// test that runs it over a few seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "backup/backup_reader.h"
#include "fuzz/fuzz_drive.h"
#include "platform/posix/posix_system.h"

namespace backup_fuzz {

struct RunOutcome {
    bool opened = false;
    backup::ReadOutcome outcome = backup::ReadOutcome::ok;
    std::size_t files_written = 0;  // files left in the target data folder
    std::string violation;          // empty unless a rule was broken
};

class ReaderHarness {
public:
    ReaderHarness();
    ReaderHarness(const ReaderHarness&) = delete;
    ReaderHarness& operator=(const ReaderHarness&) = delete;

    // The first 2408 bytes are the catalogue (the whole input when it is
    // shorter), the rest the data file. Unpacks below a fresh target root.
    RunOutcome run(const std::uint8_t* data, std::size_t size);

private:
    fuzz_support::ScratchFolder folder_{"korvelt-fuzz-"};  // outlives sys_
    std::filesystem::path root_ = folder_.path();
    std::unique_ptr<platform::posix::PosixSystem> sys_;
};

}  // namespace backup_fuzz
