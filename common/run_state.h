// The run state the whole program shares. One instance lives in the run's
// context; nothing here is a global, so two runs can live in one process.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/records/master_record.h"
#include "base/records/table_row.h"
#include "base/short_string.h"
#include "common/table_slot.h"
#include "platform/system.h"

namespace common {

struct RunState {
    std::int32_t io_status = 0;
    std::uint8_t run_ok = 0;
    base::ShortString<2> program_drive;
    base::String255 setup_source_dir;
    base::TMasterRecord master_record;
    // Called by the fatal reports; does nothing until the program folder check registers one.
    std::function<void()> termination_hook;
    // Run, in order, when the program ends normally (not by exit_process).
    std::vector<std::function<void()>> exit_procedures;

    base::ShortString<50> error_insert;
    base::ShortString<80> question_insert;
    base::ShortString<50> help_insert;
    base::ShortString<50> info_insert;
    base::ShortString<50> ui_text_insert;
    std::uint8_t catalogue_reporting = 0;

    std::uint16_t help_number = 0;
    std::uint8_t answer_key = 0;  // 13 confirmed, 27 cancelled, 0 answered
    std::uint8_t answer_yes = 0;

    // Table levels: 0 = none open; slots 1..100 (slot 0 stays unused so the
    // levels read as counted). table_file is the work file of the current level.
    std::uint8_t current_table = 0;
    std::array<TTableSlot, max_table_levels + 1> table_slots{};
    platform::FileHandle table_file;
    base::TTableRow table_row;
    std::uint8_t row_chosen = 0;
    // Caption of the table view (the restore window's title while sets are listed).
    base::ShortString<164> backup_window_title;
};

}  // namespace common
