// The extraction of the distribution package onto the target drive, with
// the documents and the sample backup set that lie beside it.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/short_string.h"
#include "common/run_context.h"
#include "forms/forms.h"

namespace setup {

// Installs every entry of setup_source_dir + d_vaskD.000 / d_vaskD.dat
// relative to the current directory (the target drive's root), showing
// "NAME wird kopiert" in `status_line`; runs open_program_folder(do_nothing)
// right after entry 1, on the catalogue that has just arrived; then the four
// documents and, when present, the sample backup set for C:\WSICH-KORVELTD
// (one that cannot be copied or put in place keeps its old file, without a
// message). Every file arrives whole and forced to disk under its temporary
// name (staging.h) first; only then are the targets replaced.
// run_ok: 1 when every file is in place, 0 when the extraction stopped (it
// has reported why): the files that were there are then as before, byte for
// byte, no temporary is left (a fresh install keeps no program file), and
// the texts loaded after entry 1 stay for the rest of the run.
// The package is opened and read first (steps 1 to 3, then its catalogue's
// rules); a medium with a checksum file (package::seal_file) that does not
// match then stops with step 10, naming the damaged file, before anything is
// written; so does a build that carries the maker's certificate given a
// medium whose checksum file the maker did not sign
// (package::signed_by_maker). A target that cannot be replaced is step 6
// with the system's code. What a run that was cut off left of this run's
// targets is put right before the first file is written (finish_cut_run).
void extract_package(common::RunContext& ctx, forms::Label& status_line);

// The message of a stopped extraction, cut to 171 characters.
base::ShortString<171> extraction_message(std::uint16_t extraction_step, std::int32_t io_status,
                                          std::string_view entry_name);

}  // namespace setup
