// The choice of a backup set: the probe of the backup drive, the search of
// its backup folder, the listing of the sets found and the opening of the
// chosen set's two files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backup/restore_state.h"
#include "common/run_context.h"
#include "platform/system.h"

namespace backup {

// answer_key 27 when the user cancelled; backup_drive_letter possibly changed.
void check_backup_drive(common::RunContext& ctx, RestoreState& st);

// answer_key 27 when cancelled or the set cannot be opened; otherwise
// set_number, set_name and backup_catalogue are filled and the set's data
// file is open in set_reader.
void choose_backup_set(common::RunContext& ctx, RestoreState& st);

// One set of a backup folder as the listing shows it.
struct FoundSet {
    std::uint16_t number = 0;
    platform::FileTime time;
    base::ShortString<20> time_text;
};

// The sets among the entries of a backup folder, in the order of their
// last-write times (equal times in the order found). Names that are no
// set's data file are passed over. Beyond max_listed_sets the newest are
// kept. `s_extension` is called for a name whose extension starts with 'S'
// (the entry is listed all the same).
std::vector<FoundSet> collect_sets(const std::vector<platform::DirEntry>& entries,
                                   const std::function<void()>& s_extension = {});

// "dd.mm.yyyy hh:mm:ss": the short date and long time of a German system.
base::ShortString<20> time_text(const platform::FileTime& t);

}  // namespace backup
