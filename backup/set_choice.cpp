#include "backup/set_choice.h"

#include "common/copy_file.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "backup/datensicherlw.h"
#include "base/cp1252.h"
#include "common/catalogue.h"
#include "common/copy_file.h"
#include "common/dialogs.h"
#include "common/format.h"
#include "common/btab.h"
#include "common/table_files.h"

namespace backup {

namespace {

using platform::Result;
namespace code = platform::code;

bool all_digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The probe's result: the code of creating "X:xxx" in the drive's current
// folder. A file of that name that is there already and holds something
// belongs to someone: it is opened for writing instead, which asks the same
// of the drive, and is left as it was.
Result probe_drive(common::RunContext& ctx, char letter) {
    Result r = code::ok;
    try {
        const std::string path = std::string(1, letter) + ":xxx";
        platform::FileHandle f;
        bool remove = false;
        if (ctx.system.file_exists(path)) {
            r = ctx.system.open_file(path, platform::OpenMode::read_write, 1, f);
            if (r == code::ok) {
                std::uint64_t bytes = 1;
                ctx.system.file_bytes(f, bytes);
                ctx.system.close(f);
                // An empty one is what a probe cut off by a power failure left.
                remove = bytes == 0;
            }
        } else {
            r = ctx.system.create_file(path, 1, f);
            if (r == code::ok) {
                ctx.system.close(f);
                remove = true;
            }
        }
        // A virus scanner may hold the new file for a moment: the probe must
        // not stay behind on the user's drive for that.
        if (remove) common::delete_file_patiently(ctx.system, path, [&] { ctx.app.wait_ms(200); });
    } catch (const std::exception&) {
        // A system that raises instead of answering: the code so far counts.
        ctx.app.message_box("Diskettenproblem");
    }
    ctx.state.io_status = 0;
    return r;
}

// After "drive not ready" or "no set": I `info`, then F 9910. Answers
// whether to go on with the same drive (again) or a new one; false when
// the user cancelled (answer_key 27).
bool offer_other_drive(common::RunContext& ctx, RestoreState& st, std::uint16_t info) {
    ctx.state.info_insert.assign(std::string_view(&st.backup_drive_letter, 1));
    common::show_info(ctx, info, 0, true);
    if (ctx.state.answer_key == 27) return false;
    common::ask(ctx, 9910, 0, false, true);
    if (ctx.state.answer_key == 27) return false;
    if (ctx.state.answer_yes == 0) return true;
    choose_backup_drive(ctx, st);
    return ctx.state.answer_key != 27;
}

}  // namespace

base::ShortString<20> time_text(const platform::FileTime& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute, t.second);
    return base::ShortString<20>(std::string_view(buf));
}

std::vector<FoundSet> collect_sets(const std::vector<platform::DirEntry>& entries,
                                   const std::function<void()>& s_extension) {
    std::vector<FoundSet> sets;
    sets.reserve(std::min(entries.size(), max_listed_sets));
    for (const auto& e : entries) {
        const std::string name = base::cp1252_upper(e.name);
        if (name.size() < 3 || std::string_view(name).substr(0, 3) != backup_set_prefix) continue;
        // Not a set's name: too short for a number and an extension, or no number.
        if (name.size() < 10 || !all_digits(std::string_view(name).substr(3, 5))) continue;
        const int number = std::stoi(name.substr(3, 5));
        const char ext = name[9];
        if (ext == 'S' && s_extension) s_extension();
        // A catalogue, or another name with 'W' there: no set either way.
        if (ext == 'W') continue;
        // The list holds 16-bit numbers; a larger one would name another set.
        if (number > 65535) continue;
        FoundSet s{static_cast<std::uint16_t>(number), e.last_write, time_text(e.last_write)};
        // Before the first later entry; equal times keep the order found.
        auto at = std::upper_bound(sets.begin(), sets.end(), s.time,
                                   [](const platform::FileTime& t, const FoundSet& x) { return t < x.time; });
        if (sets.size() == max_listed_sets) {
            // Full: the oldest goes, unless the new one is older than all.
            if (at == sets.begin()) continue;
            sets.erase(sets.begin());
            --at;
        }
        sets.insert(at, s);
    }
    return sets;
}

void check_backup_drive(common::RunContext& ctx, RestoreState& st) {
    for (;;) {
        ctx.state.answer_key = 0;
        const Result r = probe_drive(ctx, st.backup_drive_letter);
        if (r != code::path_not_found && r != code::not_ready) return;
        if (!offer_other_drive(ctx, st, 9403)) return;
    }
}

void choose_backup_set(common::RunContext& ctx, RestoreState& st) {
    const common::TableSeparators separators{};
    common::open_table(ctx, 50, separators, "Vorhandene Sicherungen");
    check_backup_drive(ctx, st);
    if (ctx.state.answer_key == 27) return;

    std::vector<FoundSet> sets;
    for (;;) {
        std::vector<platform::DirEntry> entries;
        const std::string pattern = std::string(1, st.backup_drive_letter) + ":" + std::string(backup_folder) + "\\*.*";
        ctx.system.find_files(pattern,
                              platform::attr::read_only | platform::attr::hidden | platform::attr::system |
                                  platform::attr::directory | platform::attr::archive,
                              entries);
        ctx.state.io_status = 0;
        sets = collect_sets(entries, [&ctx] { common::report_stop(ctx, 201); });
        if (!sets.empty()) break;
        if (!offer_other_drive(ctx, st, 9910)) return;
    }

    const base::ShortString<80> label = common::ui_text(ctx, 9802);
    for (const auto& s : sets) {
        common::new_table_row(ctx);
        common::put_row_text(ctx, 1, common::number_text(s.number, 5));
        common::put_row_text(ctx, 10, base::ShortString<164>(label.str() + ":"));
        common::put_row_text(ctx, 16, s.time_text);
        ctx.state.table_row.key = s.number;
        common::append_table_row(ctx, 201);
    }
    st.set_number = sets.back().number;

    if (sets.size() > 1) {
        common::current_slot(ctx).current_row = static_cast<std::uint16_t>(sets.size());
        common::show_table(ctx, 0, 1, 0, 0);
        if (ctx.state.answer_key == 27) return;
        st.set_number = ctx.state.table_row.key;
    }
    common::close_table(ctx);

    st.set_name.assign(set_name(st.set_number));
    const std::string folder = std::string(1, st.backup_drive_letter) + ":" + std::string(backup_folder);
    st.set_reader = std::make_unique<SetReader>(ctx.system);
    const ReadResult r = st.set_reader->open(set_paths(folder, st.set_number));
    ctx.state.io_status = r.io;
    if (!r.ok()) {
        st.set_reader->close();
        st.set_reader.reset();
        ctx.state.answer_key = 27;
        return;
    }
    st.backup_catalogue = st.set_reader->catalogue();
}

}  // namespace backup
