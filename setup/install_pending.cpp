// TEMPORARY until the package branch lands.
#include "setup/install_pending.h"
#include "setup/endebild.h"
#include "backup/datensicher.h"
namespace backup {
void open_backup_window(common::RunContext& ctx, std::uint16_t, char) { ctx.state.run_ok = 0; }
}
namespace setup {
void extract_package(common::RunContext& ctx, SetupState&) { ctx.state.run_ok = 0; }
void close_program(common::RunContext& ctx, SetupState& st, const base::ShortString<80>& caption) {
    show_end_screen(ctx, st, caption);
    ctx.system.exit_process(0);
    for (;;) {}
}
}
