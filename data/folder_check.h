// The verdict on a whole data folder (the files of "\WKORVELTD\SEM") before
// its participant files are checked record by record: is it data of this
// program's version at all, whole, and not left half-way by a run?
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace data {

enum class FolderState {
    current,          // stamm.dat says 3.52 and the participant file has that layout
    no_master,        // stamm.dat missing, unreadable or shorter than its record
    half_converted,   // htlndat.dat is there: a conversion did not finish
    version_mismatch, // the version in stamm.dat does not match the participant file
    old_version,      // 3.51 data: to be converted first
    too_old,          // before 3.51
    newer,            // a version after 3.52
};

struct FolderVerdict {
    FolderState state = FolderState::no_master;
    std::string version;             // the data version of stamm.dat (code page 1252); empty without one
    std::vector<std::string> faults; // German, UTF-8, one line each; the first says the verdict
    bool sound() const { return faults.empty(); }
};

// `folder` as for the conversion: empty means the current directory.
// Besides the state: every mandatory file of the folder present, and each
// file's length a whole number of its records (keyed files: the header's
// record size is the file's).
FolderVerdict judge_data_folder(platform::System& system, std::string_view folder);

// The checks that make sense for a participant file of version 3.51: its
// header, its length and its free chain. Faults in German, UTF-8.
struct OldFileCheck {
    std::vector<std::string> faults;
    std::int64_t records = 0, live_records = 0, deleted_records = 0;
};
OldFileCheck check_old_participant_file(platform::System& system, std::string_view folder);

// Writes "3.52" into stamm.dat when the folder is plainly 3.52 data under a
// master record that says otherwise (a version mismatch whose participant
// file is whole and has today's layout). Empty on success, else why not.
std::string fix_data_version(platform::System& system, std::string_view folder);

}  // namespace data
