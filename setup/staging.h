// The temporary files of the extraction. Every file the extraction installs
// arrives whole under its target's path with staging_suffix appended, beside
// its target; only when all have arrived are the targets replaced. While a
// target is being replaced its old file waits beside it under
// old_copy_suffix (which ends in staging_suffix too), so that a stopped run
// can put it back. Any file ending in staging_suffix below the program
// folder, in the backup folder or in a drive's root is a leftover of a run
// that was cut off.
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

// Puts `drive` back into a state a run can start from. When new files still
// wait under their temporary names, the run that left them stopped before
// all targets were replaced: every old file goes back to its target, so the
// installation is the old one again. Otherwise every target holds its new
// file and the old files are deleted. Then every temporary is deleted.
// True when no leftover is left.
bool clear_leftovers(platform::System& sys, char drive, const std::function<void()>& pause = {});

}  // namespace setup
