// Making a backup set from the data folder, and the backup counter "ss.dat".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/records/backup_catalogue.h"
#include "platform/system.h"

namespace backup {

struct MakeResult {
    platform::Result io = platform::code::ok;  // code of the failed file operation, 0 otherwise
    std::string message;                       // German, code page 1252; empty on success
    std::int32_t number = -1;                  // the set written
    base::TBackupCatalogue catalogue;          // as written
    std::uint64_t records = 0;                 // records saved over all files
    bool ok() const { return message.empty(); }
};

// Packs the 22 files of a complete set from `data_folder` (the files of
// "\WKORVELTD\SEM", e.g. "D:\WKORVELTD\SEM") into set `number` in
// `backup_folder`. A keyed file is packed with the record size its header
// names (data of an older version has other sizes); every other file with
// the size of the table. The two files are written under temporary names and
// renamed when complete, the catalogue first, so a failed run leaves no
// set behind and never a data file without its catalogue.
MakeResult make_backup_set(platform::System& sys, std::string_view data_folder, std::string_view backup_folder,
                           std::int32_t number);

// Reads the counter file; the result of the failing step otherwise
// (a file shorter than 24 bytes is 100).
platform::Result read_backup_counter(platform::System& sys, const std::string& path, base::TBackupCounter& out);
// Writes the counter under a temporary name and renames it into place.
platform::Result write_backup_counter(platform::System& sys, const std::string& path, const base::TBackupCounter& counter);
// As the restore needs it: the counter, or, when it cannot be read, a new
// file holding six zeros (the result is then that of writing it).
platform::Result load_backup_counter(platform::System& sys, const std::string& path, base::TBackupCounter& out);

// Makes the next set after the counter's (an unreadable counter counts as
// zeros) and advances the counter file once the set is complete.
MakeResult make_counted_backup_set(platform::System& sys, std::string_view data_folder, std::string_view backup_folder,
                                   const std::string& counter_path);

}  // namespace backup
