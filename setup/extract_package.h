// The extraction of the distribution package onto the target drive, with
// the documents and the sample backup set that lie beside it.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/short_string.h"
#include "common/run_context.h"
#include "forms/forms.h"

namespace setup {

// Writes every entry of setup_source_dir + d_vaskD.000 / d_vaskD.dat
// relative to the current directory (the target drive's root), showing
// "NAME wird kopiert" in `status_line`; runs open_program_folder(do_nothing)
// right after entry 1; then copies the four documents and, when present,
// the sample backup set to C:\WSICH-KORVELTD. run_ok: 1 when every package
// file was written, 0 when the extraction stopped (it has reported why).
// A damaged package stops with its step (see package::step); the file being
// written then is removed, earlier ones stay. A medium with a checksum file
// (package::seal_file) that does not match stops with step 10, naming the
// damaged file, before anything is written.
void extract_package(common::RunContext& ctx, forms::Label& status_line);

// The message of a stopped extraction, cut to 171 characters.
base::ShortString<171> extraction_message(std::uint16_t extraction_step, std::int32_t io_status,
                                          std::string_view entry_name);

}  // namespace setup
