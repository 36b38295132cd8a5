// One run of the readers of the participant files over arbitrary bytes:
// "tlndat.dat" and its four index files for the data check, each of them
// for the tool's dump. Shared by the libFuzzer target and the unit tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_drive.h"

namespace data_files_fuzz {

// The input carries these files in this order (see fuzz_support::split_files).
inline constexpr const char* file_names[] = {"tlndat.dat", "tlndat.ix1", "tlndat.ix2", "tlndat.ix3", "tlndat.ix4"};
inline constexpr std::size_t file_count = 5;

struct RunOutcome {
    bool clean = false;          // the check found nothing
    std::size_t faults = 0;
    std::string violation;       // empty unless a rule was broken
};

class DataFilesHarness {
public:
    RunOutcome run(const std::uint8_t* data, std::size_t size);

private:
    fuzz_support::TempDrive drive_;
};

}  // namespace data_files_fuzz
