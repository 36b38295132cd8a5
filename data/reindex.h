// Rebuilds the four index files of "tlndat.dat" in a folder of data version
// 3.52 from the data file alone, through the same engine and keys as the
// conversion: for support, when index files are damaged or lost.
//
// Crash safety: the new index files grow under temporary names, are closed
// and flushed, and replace the old ones only when all four are complete. A
// run cut off at any point leaves the old index files or the new ones in
// place (during the renames, some of each); a new run builds all four again.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/tlndb.h"
#include "data/umsetzrout_run.h"
#include "platform/system.h"

namespace data {

inline constexpr std::array<std::string_view, 4> reindex_temporary_names = {"tlndat.$i1", "tlndat.$i2", "tlndat.$i3",
                                                                             "tlndat.$i4"};

enum class ReindexOutcome {
    rebuilt,      // the four index files are new
    refused,      // not a 3.52 folder, or no usable data file: nothing changed
    failed,       // the new files could not be written: the old ones are unchanged
    incomplete,   // a rename failed: some index files are new, some old
};

struct RepeatedNumber {
    std::int32_t record = 0;
    std::string number;  // code page 1252
};

struct ReindexResult {
    ReindexOutcome outcome = ReindexOutcome::refused;
    std::string message;             // German, UTF-8; why it was refused or failed
    std::int64_t records = 0;        // records after the header
    std::int64_t live_records = 0;
    std::int64_t deleted_records = 0;
    bool partial_record = false;     // a torn record at the end, not read
    std::vector<RepeatedNumber> left_out_of_ix2;  // a participant number met before
    std::int32_t failure_code = 0;
};

// `folder` as for the conversion: empty means the current directory.
ReindexResult rebuild_participant_indexes(platform::System& system, std::string_view folder,
                                          EngineOptions engine_options = conversion_engine);

}  // namespace data
