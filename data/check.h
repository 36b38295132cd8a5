// Verifies "tlndat.dat" against its four index files: headers, free chains,
// the B-tree shape and order, and that every live record is found under its
// four keys. Damaged files are read with every number bounds-checked.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/records/index_page.h"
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

// What a walk of an index tree meets, in key order. Every hook may be empty.
struct IndexWalkHooks {
    // A page met for the first time; depth 1 is the root. Its stored count
    // may be above 14 in a damaged page: the walk takes at most 14 items.
    // Returns whether the walk goes on to the page's children.
    std::function<bool(std::int32_t page, const base::TIndexPage& decoded, std::int32_t depth)> page;
    std::function<void(std::int32_t page, std::size_t item, const base::TIndexItem& it)> item;  // item from 1
    // A link from page `parent` (0 for the root link) to a page outside the file.
    std::function<void(std::int32_t parent, std::int32_t child)> outside;
    // A link to a page met before; the walk does not enter it again.
    std::function<void(std::int32_t page)> again;
};

// Walks the tree below `root` through the page records of a whole index file
// (header first), each page at most once and every page number checked
// against the file; a link 0 ends a branch. Returns, per page record,
// whether the walk met it.
std::vector<std::uint8_t> walk_index_tree(std::span<const std::uint8_t> file, std::size_t key_length,
                                          std::int32_t root, const IndexWalkHooks& hooks);

// `folder` as for the conversion: empty means the current directory.
CheckResult check_participant_files(platform::System& system, std::string_view folder);

// The four keys a 3.52 record is filed under, as the indexes hold them.
std::array<std::string, 4> participant_keys(const std::uint8_t* record);

}  // namespace data
