#include "setup/program_folder.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "common/catalogue.h"
#include "common/copy_file.h"
#include "common/info.h"
#include "setup/endebild.h"

namespace setup {

namespace {

namespace code = platform::code;

constexpr std::uint64_t needed_free_bytes = 20'000'000;

}  // namespace

void do_nothing() {}

void begin_busy(common::RunContext& ctx) { ctx.app.begin_busy(); }

void end_busy(common::RunContext& ctx) { ctx.app.end_busy(); }

void open_program_folder(common::RunContext& ctx, const std::function<void()>& termination,
                         const std::string& catalogue_file, std::uint64_t replaced_bytes) {
    common::RunState& st = ctx.state;
    st.termination_hook = termination;
    st.exit_procedures.push_back(termination);
    st.run_ok = 0;

    std::string cwd;
    ctx.system.get_current_directory(cwd);
    st.program_drive.assign(std::string_view(cwd).substr(0, 2));

    // A program folder the customer marked hidden or system is still the
    // one the run has just written into.
    std::vector<platform::DirEntry> found;
    st.io_status = ctx.system.find_files(st.program_drive.str() + "\\WKORVELTD",
                                         platform::attr::directory | platform::attr::hidden | platform::attr::system,
                                         found);
    if (st.io_status == code::ok && found.empty()) st.io_status = code::file_not_found;
    if (st.io_status != code::ok) {
        ctx.app.message_box(base::utf8_literal("Ordner \\WKORVELTD gelöscht oder in einen Unterordner verschoben."));
        return;
    }

    if (catalogue_file.empty())
        common::load_catalogue(ctx, "\\WKORVELTD\\TDB");
    else
        common::load_catalogue_file(ctx, catalogue_file);
    if (!ctx.catalogue.catalogue_ok) {
        ctx.app.message_box(base::utf8_literal("DATEIEN fehlen; führen Sie bitte den SETUP-Lauf nochmals durch."));
        return;
    }

    st.error_insert = "";
    st.question_insert = "";
    st.help_insert = "";
    st.info_insert = "";
    st.help_number = 0;
    st.row_chosen = 0;
    st.current_table = 0;
    st.catalogue_reporting = 1;

    // A drive whose free space cannot be read counts as having none.
    std::uint64_t free = 0;
    if (ctx.system.free_space(0, free) != code::ok) free = 0;
    else free += replaced_bytes;
    if (free < needed_free_bytes) {
        st.info_insert = "20";
        common::show_info(ctx, 9601, 0, false);
        return;
    }
    st.run_ok = 1;
    st.answer_key = 0;
}

void delete_work_files(common::RunContext& ctx) {
    const std::string scratch = ctx.state.program_drive.str() + "\\WKORVELTD\\ddd";
    if (ctx.system.file_exists(scratch)) common::delete_file_patiently(ctx.system, scratch);
}

void close_program(common::RunContext& ctx, SetupState& st, const base::ShortString<80>& caption) {
    common::RunState& rs = ctx.state;
    // The open table level's work file first, so that it can be deleted.
    if (rs.table_file.valid()) {
        rs.io_status = ctx.system.close(rs.table_file);
        rs.table_file = {};
    }
    for (int n = 1; n <= 100; ++n) {
        const std::string path = "\\WKORVELTD\\bbb" + std::to_string(n);
        if (ctx.system.file_exists(path)) common::delete_file_patiently(ctx.system, path);
    }
    delete_work_files(ctx);
    show_end_screen(ctx, st, caption);
    // No finalisation and no exit procedure runs.
    ctx.system.exit_process(0);
    // exit_process never returns; the call through the interface does not tell the compiler.
    std::abort();
}

}  // namespace setup
