// Block-wise copy of one file, used for the documents and the sample backup
// set of the medium and for the working copy of the data conversion; and
// the deletion of a file that must not stay behind.
#pragma once

#include <functional>
#include <string>

#include "common/run_state.h"
#include "platform/system.h"

namespace common {

// Whether the current drive has room for a copy of the open file: its size
// plus 4096 bytes free; 112 when not, a file error when the sizes cannot be read.
platform::Result room_for_copy(platform::System& system, platform::FileHandle source);

// Copies `source` to `target`, both taken whole (a cut path could name
// another file); true only when the whole file arrived. Needs the source's
// size plus 4096 bytes free on the current drive, else creates nothing. On
// a failure after the target was created, the partial target is deleted, so
// a half copy never looks whole; a copy onto the source itself is refused
// (32) before anything is emptied. io_status keeps the failing code (112 when
// the space is short); 0 after a whole copy. Never reports to the user.
bool copy_file(platform::System& system, RunState& state, const std::string& source, const std::string& target);

// Deletes `path`; a file held for a moment (a virus scanner looking at what
// was just written) is tried twice more, with `pause` between the attempts.
// True when the file is gone (or was never there).
bool delete_file_patiently(platform::System& system, const std::string& path,
                           const std::function<void()>& pause = {});

}  // namespace common
