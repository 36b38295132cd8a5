// What the restore keeps while it runs (its window title is shared with
// the table view and lives in the run state): the backup drive and the drives
// found holding backups, the chosen set with its open files, the counter
// and the progress. One lives in open_backup_window for one run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "backup/backup_reader.h"
#include "base/records/backup_catalogue.h"
#include "base/short_string.h"

namespace backup {

inline constexpr std::size_t max_backup_drives = 10;
inline constexpr std::size_t max_listed_sets = 1000;

struct RestoreState {
    char backup_drive_letter = 'C';

    // Positions 1..10 as the chooser counts them; position 0 stays empty.
    std::array<base::ShortString<1>, max_backup_drives + 1> backup_drives{};
    std::uint8_t backup_drive_count = 0;
    std::uint8_t chosen_backup_drive = 0;  // 0 while nothing is picked

    std::int32_t set_number = 0;
    base::ShortString<8> set_name;
    base::TBackupCatalogue backup_catalogue;
    // set_data_file: the reader holds the chosen set's data file open.
    std::unique_ptr<SetReader> set_reader;

    base::TBackupCounter backup_counter;
    std::int32_t records_done = 0;
    std::int32_t records_per_percent = 0;
    std::int32_t progress_percent = 0;
};

}  // namespace backup
