// Realistic participant data for tests, benchmarks and support: German
// names with umlauts and ß, deleted records in the free chain, a few equal
// participant numbers, code lists of every length. The same seed always
// gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace data {

struct SampleOptions {
    std::int64_t participants = 100;  // live records
    std::string version = "3.51";     // "3.51" or "3.52"
    std::uint64_t seed = 1;
    // Share of deleted records, in percent of the live ones.
    int deleted_percent = 5;
    // Share of records that repeat an earlier participant number, in percent.
    int equal_ix2_percent = 2;
};

// Writes a complete data folder into `folder` (empty: the current
// directory): "stamm.dat", "tlndat.dat" with its four index files built by
// the engine (for 3.51 too, over the same keys), and the application's other
// files of a complete backup set (seminars, referents, titles and places as
// keyed files of a few records with empty indexes, the print settings
// "pp.dat"). "errtext.dat" is left out, a set may do without it.
// False with a German message when a file cannot be written.
bool write_sample(platform::System& system, std::string_view folder, const SampleOptions& options, std::string& error);

}  // namespace data
