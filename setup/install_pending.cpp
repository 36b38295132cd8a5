// TEMPORARY until the restore branch builds.
#include "backup/datensicher.h"
namespace backup {
void open_backup_window(common::RunContext& ctx, std::uint16_t, char) { ctx.state.run_ok = 0; }
}
