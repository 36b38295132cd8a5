// Table files: a writer builds a listing (heading, rows of fixed-column text
// with colour codes, style flags and a key) level by level; each level has a
// descriptor in the run state and a work file \WKORVELTD\bbbN of 177-byte
// rows on the program drive. The table view (btab) shows the current level.
//
// A writer's calling order:
//     open_table(ctx, width, separators, title);
//     for each row: new_table_row(ctx); put_row_text(ctx, pos, text) ...;
//                   ctx.state.table_row.key = ...; append_table_row(ctx, place);
//     show_table(ctx, help, 1, 0, 0);   // btab.h; the chosen row is in ctx.state.table_row
//     close_table(ctx);
#pragma once

#include <array>
#include <cstdint>

#include "base/short_string.h"
#include "common/run_context.h"

namespace common {

using TableSeparators = std::array<std::uint8_t, max_table_columns>;

// The work file of level n: program_drive + "\WKORVELTD\bbb" + n.
base::ShortString<40> table_work_path(const RunContext& ctx, unsigned level);

// Opens a new level above the current one: creates (empties) its work file
// (check_io place 9101), sets its descriptor from width, separators and the
// first `width` characters of the title, row_chosen := 0.
// A 101st level is reported with report_stop 9101 and opens nothing: level
// 100 stays current with its work file open and its descriptor unchanged.
void open_table(RunContext& ctx, std::uint8_t width, const TableSeparators& separators,
                const base::ShortString<164>& title);

// Closes the current level and reopens the work file of the level below
// (check_io place 9102), positioned at its first row. Nothing when no level is open.
void close_table(RunContext& ctx);

// table_row := a fresh row (text "1", background "4", no flags, key 0, 164
// blanks with 0xB3 at each separator position); the current level's row
// count grows by one.
void new_table_row(RunContext& ctx);

// Writes `text` (tabs expanded) over the row text from `position` (1-based)
// on; the row text stays at most 164 characters.
void put_row_text(RunContext& ctx, std::uint8_t position, const base::ShortString<164>& text);

// Each tab becomes blanks up to the next position 8m + 1; the text never
// grows beyond 164 characters.
void expand_tabs(base::ShortString<164>& text);

// Appends table_row as the next record of table_file and checks the write
// with check_io(place) (the backup listing passes 201).
void append_table_row(RunContext& ctx, std::int32_t place);

// Positions table_file at `record` (0-based) and reads it into table_row,
// each step checked with its place (the table view's 101..108).
void read_table_row(RunContext& ctx, std::int64_t record, std::int32_t seek_place, std::int32_t read_place);

// The descriptor of the current level (level 0 gives the unused slot 0).
TTableSlot& current_slot(RunContext& ctx);

}  // namespace common
