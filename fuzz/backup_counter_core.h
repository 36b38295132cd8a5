// One run of the readers of the backup counter "ss.dat" over arbitrary
// bytes: reading, loading as the restore does, and making the next counted
// set from a small data folder. Shared by the libFuzzer target and the
// unit tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_drive.h"

namespace backup_counter_fuzz {

struct RunOutcome {
    bool readable = false;  // read_backup_counter succeeded
    bool set_made = false;
    std::string violation;  // empty unless a rule was broken
};

class CounterHarness {
public:
    CounterHarness();
    RunOutcome run(const std::uint8_t* data, std::size_t size);

private:
    fuzz_support::TempDrive drive_;
};

}  // namespace backup_counter_fuzz
