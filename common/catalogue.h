// The numbered texts of the program, read from the catalogue file text.txt
// (94-byte records, groups E F H I K T U as contiguous blocks). Only an
// index is kept in memory; each request reads one record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/short_string.h"
#include "common/run_context.h"

namespace common {

// Opens folder (at most 20 characters) + "\text.txt" read-only and builds the
// index. io_status = the result of the opening. Afterwards catalogue_ok tells
// whether the file is usable: it must hold exactly seven groups and at most
// 5000 records (a larger file is refused; the index never grows beyond 5000).
void load_catalogue(RunContext& ctx, const base::ShortString<20>& folder);
// The same for a catalogue file of any name (the install reads the one that
// has just arrived under its temporary name).
void load_catalogue_file(RunContext& ctx, const std::string& path);

// Reads the whole loaded catalogue into memory and closes its file, so the
// texts stay when the file is replaced or removed (the install's temporary
// catalogue). False, with the catalogue as it was, when the file cannot be
// read whole.
bool keep_catalogue_in_memory(RunContext& ctx);
// The text of group `letter`, number `number`; empty when not found.
// Sets catalogue_ok. A letter outside the seven groups is never found.
base::ShortString<90> find_catalogue_record(RunContext& ctx, char letter, std::uint16_t number);

// The text with `insert` (first 80 characters) in place of its first "$$$",
// cut to 164 characters. A missing text is empty; except for help lines (H)
// it is reported with "TEXTDAT-Fehler" while catalogue_reporting is on.
base::ShortString<164> get_text(RunContext& ctx, char letter, std::uint16_t number, std::string_view insert);

// Group wrappers. Each one with an insert empties it after the lookup, so an
// insert serves exactly the next request of its group.
base::ShortString<80> error_text(RunContext& ctx, std::uint16_t number);      // E, error_insert
base::ShortString<164> question_text(RunContext& ctx, std::uint16_t number);  // F, question_insert
base::ShortString<164> info_text(RunContext& ctx, std::uint16_t number);      // I, info_insert
base::ShortString<80> ui_text(RunContext& ctx, std::uint16_t number);         // T, ui_text_insert
base::ShortString<80> title_text(RunContext& ctx, std::uint16_t number);      // U, no insert

}  // namespace common
