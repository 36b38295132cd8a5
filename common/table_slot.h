// The descriptor of one table level, kept in memory while a writer builds
// the table and the table view shows it.
#pragma once

#include <array>
#include <cstdint>

#include "base/short_string.h"

namespace common {

inline constexpr std::uint8_t max_table_levels = 100;
inline constexpr std::size_t max_table_columns = 22;

struct TTableSlot {
    base::ShortString<40> path;     // the level's work file
    std::uint16_t row_count = 0;
    std::int16_t opened = 0;
    std::uint16_t current_row = 0;  // 1-based; the view selects it first and writes the choice back
    // separators[c - 1] is S[c]: the position in the row text of the separator
    // closing column c; a 0 ends the list.
    std::array<std::uint8_t, max_table_columns> separators{};
    // widths[c - 1] is W[c]: the width of column c in characters.
    std::array<std::uint8_t, max_table_columns> widths{};
    std::uint8_t column_count = 0;
    std::uint8_t table_width = 0;
    base::ShortString<164> heading;
};

}  // namespace common
