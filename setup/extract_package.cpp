#include "setup/extract_package.h"
#include "setup/setup_state.h"

#include <string>
#include <vector>

#include "base/cp1252.h"
#include "common/keep_alive.h"
#include "setup/package/medium_seal.h"
#include "setup/package/package_reader.h"
#include "setup/program_folder.h"
#include "setup/staging.h"
#include "platform/win_path.h"
#include "common/catalogue.h"

namespace setup {

namespace {

using platform::Result;
namespace code = platform::code;

constexpr std::string_view backup_folder = "\\WSICH-KORVELTD";
constexpr std::string_view backup_set_prefix = "SEM";
constexpr std::string_view installed_catalogue = "\\WKORVELTD\\TDB\\text.txt";
constexpr std::uint32_t copy_block = 64 * 1024;
constexpr std::uint64_t space_margin = 4096;

// One file of the installation on its way: arrived under `temp`, then put
// in place of `target`.
struct Staged {
    std::string target;
    std::string temp;
    bool had_old = false;   // the old target waits under old_copy_name(target)
    bool in_place = false;  // the new file is the target
    bool kept_old = false;  // a document held open keeps its old contents
    std::uint32_t old_bits = 0;  // read-only, hidden and system of the old target
};

constexpr std::uint32_t kept_bits = platform::attr::read_only | platform::attr::hidden | platform::attr::system;

bool is_document(const std::string& path) { return path.find(".pdf") != std::string::npos; }

// Copies `from` whole to `to` and forces it to disk: 0, or the code of the
// step that failed (112 when the current drive lacks the file's size plus
// 4096 bytes). `created` tells whether `to` was created (and so needs
// deleting on a failure).
Result copy_whole(platform::System& sys, const std::string& from, const std::string& to, bool& created) {
    created = false;
    platform::FileHandle in, out;
    Result r = sys.open_file(from, platform::OpenMode::read_only, 1, in);
    if (r != code::ok) return r;
    std::uint64_t size = 0, free = 0;
    r = sys.file_bytes(in, size);
    if (r == code::ok) r = sys.free_space(0, free);
    if (r == code::ok && free < size + space_margin) r = code::disk_full;
    if (r == code::ok) r = sys.create_file(to, 1, out);
    if (r != code::ok) {
        sys.close(in);
        return r;
    }
    created = true;
    std::vector<std::uint8_t> block(copy_block);
    for (;;) {
        std::uint32_t got = 0, put = 0;
        r = sys.read(in, block.data(), copy_block, got);
        if (r != code::ok && r != code::read_past_end) break;
        r = code::ok;
        if (got > 0) {
            r = sys.write(out, block.data(), got, put);
            if (r == code::ok && put < got) r = code::short_write;
            if (r != code::ok) break;
        }
        if (got < copy_block) break;
    }
    if (r == code::ok) r = sys.flush(out);
    const Result closed = sys.close(out);
    if (r == code::ok) r = closed;
    sys.close(in);
    return r;
}

}  // namespace

base::ShortString<171> extraction_message(std::uint16_t extraction_step, std::int32_t io_status,
                                          std::string_view entry_name) {
    std::string m = "Probleme bei der Installation;Fehler :";
    m += std::to_string(extraction_step);
    m += "/";
    m += std::to_string(io_status);
    m += entry_name;
    m += " Bitte wenden Sie sich an VALNOR";
    return base::ShortString<171>(std::string_view(m));
}

void extract_package(common::RunContext& ctx, forms::Label& status_line) {
    common::RunState& st = ctx.state;
    platform::System& sys = ctx.system;

    begin_busy(ctx);
    st.run_ok = 0;
    std::string entry_name;  // of the current entry; empty until the catalogue is read
    const auto pause = [&] { ctx.app.wait_ms(100); };

    // Every file arrives whole under its temporary name first; the targets
    // are replaced only when all have arrived, so that a stop on the way
    // leaves the installation that was there.
    std::vector<Staged> staged;
    bool catalogue_loaded = false;

    // Back to the installation that was there: every target that has been
    // replaced gets its old file again (a new one without an old one goes),
    // and every temporary is deleted.
    const auto undo = [&] {
        common::Catalogue& cat = ctx.catalogue;
        if (cat.catalogue_file.valid()) sys.close(cat.catalogue_file);
        cat.catalogue_file = {};
        // The old files first, while the new ones that have not replaced
        // their targets still wait: a run cut off in between is put right
        // by the next one the same way.
        for (auto it = staged.rbegin(); it != staged.rend(); ++it) {
            if (it->kept_old || !it->had_old) continue;
            if (restore_old_copy(sys, old_copy_name(it->target), it->target) == code::ok &&
                (it->old_bits & platform::attr::read_only))
                sys.set_attributes(it->target, it->old_bits);
        }
        for (auto it = staged.rbegin(); it != staged.rend(); ++it) {
            Staged& s = *it;
            if (s.kept_old) continue;
            if (!s.had_old && s.in_place) remove_temporary(sys, s.target, pause);
            if (!s.in_place) remove_temporary(sys, s.temp, pause);
        }
        staged.clear();
        if (!catalogue_loaded) return;
        // The texts of the installation that stays, for the rest of the run;
        // a fresh one keeps none, and then no missing text is reported.
        cat.catalogue_ok = 0;
        if (sys.file_exists(std::string(installed_catalogue))) common::load_catalogue(ctx, "\\WKORVELTD\\TDB");
        if (!cat.catalogue_ok) {
            if (cat.catalogue_file.valid()) sys.close(cat.catalogue_file);
            cat.catalogue_file = {};
            st.catalogue_reporting = 0;
        }
    };

    auto report = [&](std::uint16_t extraction_step, Result result) {
        undo();
        st.io_status = result;
        // The folder check after entry 1 may have set it already.
        st.run_ok = 0;
        ctx.app.message_box(extraction_message(extraction_step, result, entry_name).view());
        end_busy(ctx);
    };

    // What a run that was cut off left on the drives goes first.
    std::string cwd;
    sys.get_current_directory(cwd);
    // A target named twice (by two entries, or by an entry and a document)
    // is put in place once, with its last contents.
    const auto stage = [&](const Staged& s) {
        const std::string canonical = platform::winpath::canonical(s.target, cwd);
        std::erase_if(staged, [&](const Staged& o) { return platform::winpath::canonical(o.target, cwd) == canonical; });
        staged.push_back(s);
    };
    const char target_drive = platform::winpath::drive_letter(cwd.empty() ? 0 : cwd[0]);
    if (target_drive) clear_leftovers(sys, target_drive, pause);
    if (target_drive != 'C') clear_leftovers(sys, 'C', pause);

    // A sealed medium is checked whole before the first byte is written: a
    // copy damaged on its way must not leave half an installation behind.
    // On a slow stick or share that takes a while: the status line names
    // the file being checked and the window stays alive meanwhile.
    common::KeepAlive keep_alive(ctx);
    const auto checking = [&](std::string_view file) {
        const std::string text = base::utf8_literal("Medium wird geprüft: ") + std::string(file);
        if (status_line.text() == text) return keep_alive();
        status_line.set_text(text);
        keep_alive.now();
    };
    // A build that carries the maker's certificate takes only a checksum
    // file the maker signed; whoever swaps the package cannot write a new one.
    if (package::MediumFault unsigned_medium;
        !package::signed_by_maker(sys, st.setup_source_dir.str(), package::built_in_certificate(), unsigned_medium)) {
        entry_name = unsigned_medium.file;
        return report(package::step::damaged_medium, unsigned_medium.code);
    }
    std::vector<package::MediumFault> damaged;
    if (package::check_seal(sys, st.setup_source_dir.str(), damaged, false, checking) ==
        package::SealState::damaged) {
        entry_name = damaged.front().file;
        return report(package::step::damaged_medium, damaged.front().code);
    }

    package::PackageReader reader(sys);
    package::Fault fault = reader.open(st.setup_source_dir.view());
    if (!fault.ok()) return report(fault.step, fault.code);

    // The whole catalogue before the first file: a damaged one writes nothing.
    fault = reader.check_catalogue();
    if (!fault.ok()) {
        if (fault.entry > 0) entry_name = std::string(reader.catalogue().entries[fault.entry - 1].name());
        return report(fault.step, fault.code);
    }

    for (std::size_t k = 1; k <= reader.entry_count(); ++k) {
        const base::TPackageEntry& entry = reader.catalogue().entries[k - 1];
        entry_name = std::string(entry.name());
        if (entry_name.empty()) continue;

        status_line.set_text(entry_name + " wird kopiert");
        ctx.app.wait_ms(10);

        Staged s{entry_name, staged_name(entry_name)};
        platform::FileHandle target;
        Result r = sys.create_file(s.temp, 1, target);
        if (r != code::ok) return report(package::step::create_target, r);
        stage(s);

        fault = reader.copy_entry(k, target);
        // Whole on the disk before any target is replaced by it.
        r = sys.flush(target);
        if (fault.ok() && r != code::ok) {
            fault.step = package::step::write_chunk;
            fault.code = r;
        }
        r = sys.close(target);
        if (fault.ok() && r != code::ok) {
            fault.step = package::step::write_chunk;
            fault.code = r;
        }
        if (!fault.ok()) return report(fault.step, fault.code);
        st.io_status = code::ok;

        if (k == 1) {
            // The texts come from the catalogue that has just arrived.
            open_program_folder(ctx, do_nothing, package::is_catalogue_target(entry_name) ? s.temp : std::string());
            catalogue_loaded = ctx.catalogue.catalogue_ok != 0;
            if (st.run_ok == 0) {
                undo();
                end_busy(ctx);
                return;
            }
        }
    }
    reader.close();
    st.io_status = code::ok;
    status_line.set_text("Alle Programmdateien erfolgreich kopiert");

    const std::string source_dir = st.setup_source_dir.str();
    const std::string product(product_name);
    const std::string documents[] = {
        product + "-Handbuch.pdf",
        "Informationen zu " + product + "-Demo.pdf",
        base::utf8_literal("Ratgeber für Vereinsbuchführung.pdf"),
        "Struktur des Kontenrahmens.pdf",
    };
    // A file beside the package that is on the medium must arrive whole, or
    // the installation is not complete. A medium without a document is fine.
    const auto copy_beside = [&](const std::string& from, const std::string& to) {
        if (!sys.file_exists(from)) return true;
        Staged s{to, staged_name(to)};
        bool created = false;
        const Result r = copy_whole(sys, from, s.temp, created);
        if (created) stage(s);
        if (r == code::ok) return true;
        entry_name = to;
        report(package::step::copy_beside, r);
        return false;
    };
    for (const auto& doc : documents)
        if (!copy_beside(source_dir + doc, "\\WKORVELTD\\" + doc)) return;
    st.io_status = code::ok;

    const std::string set_stem = std::string(backup_set_prefix) + "00000";
    if (sys.file_exists(source_dir + set_stem + ".W01")) {
        // The folder name begins with a backslash; the doubled one reads as one.
        const std::string folder = "c:\\" + std::string(backup_folder);
        sys.create_directory(folder);
        for (const char* ext : {".W01", ".001"})
            if (!copy_beside(source_dir + set_stem + ext,
                             "C:\\" + std::string(backup_folder) + "\\" + set_stem + ext))
                return;
        st.io_status = code::ok;
    }

    // Everything has arrived: now the targets are replaced. An old target
    // first gets a second name, its old copy, which keeps it until all are
    // in place; then the new file replaces it in one rename, so that the
    // target is there, old or new, at every instant. Where the drive has no
    // hard links (FAT) the old file is renamed aside instead. The catalogue
    // is read from its own place afterwards.
    if (ctx.catalogue.catalogue_file.valid()) sys.close(ctx.catalogue.catalogue_file);
    ctx.catalogue.catalogue_file = {};
    for (Staged& s : staged) {
        // An existing target keeps the spelling it has, old and new.
        std::vector<platform::DirEntry> found;
        if (sys.find_files(s.target, platform::attr::hidden | platform::attr::system, found) == code::ok &&
            found.size() == 1 && !(found[0].attributes & platform::attr::directory)) {
            const auto cut = s.target.find_last_of("\\/:");
            s.target = (cut == std::string::npos ? std::string() : s.target.substr(0, cut + 1)) + found[0].name;
            s.old_bits = found[0].attributes & kept_bits;
        }
        const std::string old_copy = old_copy_name(s.target);
        const bool read_only = (s.old_bits & platform::attr::read_only) != 0;
        bool linked = false, cleared = false;
        if (sys.file_exists(s.target)) {
            Result r = code::ok;
            if (is_document(s.target)) {
                // A document open in a viewer (which shares reading only)
                // keeps its old contents. Asked here: a second name is given
                // to an open file all the same.
                platform::FileHandle probe;
                if (sys.open_file(s.target, platform::OpenMode::read_write, 1, probe) == code::sharing_violation)
                    r = code::sharing_violation;
                if (probe.valid()) sys.close(probe);
            }
            if (r == code::ok) r = sys.link_file(s.target, old_copy);
            if (r == code::access_denied && read_only) {
                // Windows links no read-only file, nor does a rename replace
                // one: the bit goes (from both names) and comes back on the
                // old copy once the new file is in place. The new file is
                // writable, as installers replace such files.
                r = sys.set_attributes(s.target, s.old_bits & ~platform::attr::read_only);
                cleared = r == code::ok;
                if (cleared) r = sys.link_file(s.target, old_copy);
            }
            linked = r == code::ok;
            if (r == code::invalid_function || r == code::not_supported || r == code::access_denied) {
                // No hard links on this drive (FAT): the old file moves aside.
                if (cleared) sys.set_attributes(s.target, s.old_bits);
                cleared = false;
                r = sys.rename_file(s.target, old_copy);
            }
            if (r != code::ok) {
                if (cleared) sys.set_attributes(s.target, s.old_bits);
                // A document open in a viewer keeps its old contents.
                if (r == code::sharing_violation && is_document(s.target)) {
                    remove_temporary(sys, s.temp, pause);
                    s.kept_old = true;
                    continue;
                }
                entry_name = s.target;
                return report(package::step::replace_target, r);
            }
            s.had_old = true;
        }
        Result r = sys.rename_file(s.temp, s.target);
        if (r == code::sharing_violation && linked && is_document(s.target)) {
            // A document open in a viewer is not replaced: it keeps its old
            // contents, and its second name goes.
            r = restore_old_copy(sys, old_copy, s.target);
            if (r == code::ok) {
                if (cleared) sys.set_attributes(s.target, s.old_bits);
                s.had_old = false;
                remove_temporary(sys, s.temp, pause);
                s.kept_old = true;
                continue;
            }
        }
        if (r != code::ok) {
            entry_name = s.target;
            return report(package::step::replace_target, r);
        }
        s.in_place = true;
        // The old copy is the old file alone now: it keeps its bit while it waits.
        if (cleared) sys.set_attributes(old_copy, s.old_bits);
    }
    if (catalogue_loaded) {
        common::load_catalogue(ctx, "\\WKORVELTD\\TDB");
        if (!ctx.catalogue.catalogue_ok) {
            undo();
            st.run_ok = 0;
            ctx.app.message_box(base::utf8_literal("DATEIEN fehlen; führen Sie bitte den SETUP-Lauf nochmals durch."));
            end_busy(ctx);
            return;
        }
    }
    // The new installation is whole; the old files go.
    for (const Staged& s : staged)
        if (s.had_old) remove_temporary(sys, old_copy_name(s.target), pause);
    st.io_status = code::ok;
    st.run_ok = 1;
    end_busy(ctx);
}

}  // namespace setup
