// TEMPORARY until the package branch lands: the extraction and the closing.
#pragma once
#include "base/short_string.h"
#include "common/run_context.h"
#include "setup/setup_state.h"
namespace setup {
void extract_package(common::RunContext& ctx, SetupState& st);
[[noreturn]] void close_program(common::RunContext& ctx, SetupState& st, const base::ShortString<80>& caption);
}
