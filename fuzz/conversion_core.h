// Runs of the 3.51 -> 3.52 conversion over arbitrary bytes, with the checks
// that must hold for any input:
//  - ConversionHarness: the bytes as "tlndat.dat" and "htlndat.dat" (see
//    fuzz_support::split_files) beside a master record of version 3.51;
//  - MasterRecordHarness: the bytes as "stamm.dat" beside sound 3.51 data,
//    read by the conversion and by the tool's dump.
// Shared by the libFuzzer targets and the unit tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/umsetzrout_run.h"
#include "fuzz/fuzz_drive.h"

namespace conversion_fuzz {

struct RunOutcome {
    data::ConversionOutcome outcome = data::ConversionOutcome::not_started;
    std::string violation;  // empty unless a rule was broken
};

class ConversionHarness {
public:
    ConversionHarness();
    RunOutcome run(const std::uint8_t* data, std::size_t size);

private:
    fuzz_support::TempDrive drive_;
    fuzz_support::Bytes master_;
};

class MasterRecordHarness {
public:
    MasterRecordHarness();
    RunOutcome run(const std::uint8_t* data, std::size_t size);

private:
    fuzz_support::TempDrive drive_;
    fuzz_support::Bytes participants_;  // "tlndat.dat" of the sound data
};

}  // namespace conversion_fuzz
