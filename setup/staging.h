// The temporary files of the extraction. Every file the extraction installs
// arrives whole under its target's path with staging_suffix appended, beside
// its target; only when all have arrived are the targets replaced. Before a
// target is replaced its old file gets a second name, old_copy_suffix
// appended (which ends in staging_suffix too), as a hard link; then the new
// file replaces the target in one rename, so the target is there, old or
// new, at every instant, and a stopped run can put the old file back. On a
// drive without hard links (FAT) the old file is renamed aside instead, and
// for the moment between the two renames that target is missing while its
// old file waits whole beside it. Any file ending in staging_suffix below
// the program folder, in the backup folder or in a drive's root is a
// leftover of a run that was cut off.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace setup {

inline constexpr std::string_view staging_suffix = ".kvtmp";
inline constexpr std::string_view old_copy_suffix = ".kvold.kvtmp";

// Where the new file of `target` arrives, and where its old file waits.
inline std::string staged_name(std::string_view target) { return std::string(target) + std::string(staging_suffix); }
inline std::string old_copy_name(std::string_view target) {
    return std::string(target) + std::string(old_copy_suffix);
}

struct Leftover {
    std::string path;     // "D:\WKORVELTD\KORVELT.EXE.kvtmp"
    std::string target;   // "D:\WKORVELTD\KORVELT.EXE"
    bool old_copy = false;  // the old file of `target`, else its new one
};

// Every temporary of the extraction on `drive` (a letter): in the root, in
// \WKORVELTD and its subfolders and in \WSICH-KORVELTD, hidden or not, in
// the order found. A folder that is missing holds none; 0, or the code of a
// search that failed otherwise (a drive that is not ready: 21).
platform::Result list_leftovers(platform::System& sys, char drive, std::vector<Leftover>& out);

// Deletes a temporary: a read-only one loses its attribute first, and one
// held for a moment (a virus scanner) is tried twice more with `pause`
// between. True when it is gone.
bool remove_temporary(platform::System& sys, const std::string& path, const std::function<void()>& pause = {});

// Puts the old file waiting as `old_copy` back in place of `target`, whose
// current file (if any) it replaces: read-only goes for the rename and comes
// back afterwards, and where both are names of the same file (the hard link
// of a run stopped before its target was replaced) one name remains. 0, or
// the code of the step that failed (the old copy then still waits).
platform::Result restore_old_copy(platform::System& sys, const std::string& old_copy, const std::string& target);

// Puts `drive` back into a state a run can start from. When new files still
// wait under their temporary names, the run that left them stopped before
// all targets were replaced: every old file goes back to its target, so the
// installation is the old one again (an old file whose target still holds
// it only loses its second name). Otherwise every target holds its new file
// (or, where the old file was renamed aside, is missing: it gets its old
// file back) and the old files are deleted. Then every temporary is deleted.
// A read-only old file whose run was cut off while its attribute was
// cleared for the replacement comes back without it.
// True when no leftover is left.
bool clear_leftovers(platform::System& sys, char drive, const std::function<void()>& pause = {});

}  // namespace setup
