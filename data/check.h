// Verifies "tlndat.dat" against its four index files: headers, free chains,
// the B-tree shape and order, and that every live record is found under its
// four keys. Damaged files are read with every number bounds-checked.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace data {

struct IndexEntry {
    std::string key;  // code page 1252
    std::int32_t record = 0;
    bool operator==(const IndexEntry&) const = default;
};

struct IndexShape {
    std::int32_t pages = 0;  // page records in the file
    std::int32_t root = 0;
    std::int32_t depth = 0;  // levels; 0 for an empty tree
};

struct CheckResult {
    std::vector<std::string> faults;  // German, UTF-8
    std::int64_t records = 0;         // records after the header
    std::int64_t live_records = 0;
    std::int64_t deleted_records = 0;
    std::array<std::vector<IndexEntry>, 4> entries;  // each index in tree order
    std::array<IndexShape, 4> shapes;
    bool clean() const { return faults.empty(); }
};

// `folder` as for the conversion: empty means the current directory.
CheckResult check_participant_files(platform::System& system, std::string_view folder);

// The four keys a 3.52 record is filed under, as the indexes hold them.
std::array<std::string, 4> participant_keys(const std::uint8_t* record);

}  // namespace data
