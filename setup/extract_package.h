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
// documents and, when present, the sample backup set for C:\WSICH-KORVELTD.
// Every file arrives whole and forced to disk under its temporary name
// (staging.h) first; only then are the targets replaced, each by a rename.
// run_ok: 1 when every file is in place, 0 when the extraction stopped (it
// has reported why): the files that were there are then as before, byte for
// byte, and no temporary is left (a fresh install keeps no program file).
// A damaged package stops with its step (see package::step); a medium with a
// checksum file (package::seal_file) that does not match stops with step 10,
// naming the damaged file, before anything is written; so does a build that
// carries the maker's certificate given a medium whose checksum file the
// maker did not sign (package::signed_by_maker). Leftovers of a run
// that was cut off are cleared first (clear_leftovers).
void extract_package(common::RunContext& ctx, forms::Label& status_line);

// The message of a stopped extraction, cut to 171 characters.
base::ShortString<171> extraction_message(std::uint16_t extraction_step, std::int32_t io_status,
                                          std::string_view entry_name);

}  // namespace setup
