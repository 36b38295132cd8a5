#include "setup/extract_package.h"
#include "setup/setup_state.h"

#include <string>
#include <vector>

#include "base/cp1252.h"
#include "common/catalogue.h"
#include "common/keep_alive.h"
#include "common/patience.h"
#include "setup/package/medium_seal.h"
#include "setup/package/package_reader.h"
#include "setup/program_folder.h"
#include "setup/staging.h"

namespace setup {

namespace {

using platform::Result;
namespace code = platform::code;

constexpr std::string_view backup_folder = "\\WSICH-KORVELTD";
constexpr std::string_view backup_set_prefix = "SEM";

// The ".pdf" rule looks at the entry's name, exactly as it is spelt.
bool is_document(std::string_view entry_name) { return entry_name.find(".pdf") != std::string_view::npos; }

// The size of the file `path` names, 0 when there is none.
std::uint64_t size_of(platform::System& sys, const std::string& path) {
    std::vector<platform::DirEntry> found;
    if (sys.find_files(path, platform::attr::hidden | platform::attr::system, found) != code::ok || found.size() != 1)
        return 0;
    return found[0].size;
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

    // Every file arrives whole under its temporary name first; the targets
    // are replaced only when all have arrived, so that a stop on the way
    // leaves the installation that was there.
    Staging staging(sys, common::windows_alive_wait(ctx));

    // A stop: the texts loaded so far stay for the rest of the run (the
    // catalogue that has just arrived goes with the other new files), the
    // drives are as before, and the message says why.
    const auto stop = [&](std::uint16_t extraction_step, Result result) {
        common::keep_catalogue_in_memory(ctx);
        const bool back = staging.roll_back();
        st.io_status = result;
        // The folder check after entry 1 may have set it already.
        st.run_ok = 0;
        if (extraction_step != package::step::none)
            ctx.app.message_box(extraction_message(extraction_step, result, entry_name).view());
        if (!back)
            ctx.app.message_box(base::utf8_literal(
                "Die bisherige Installation ließ sich nicht vollständig wiederherstellen. Bitte schließen Sie "
                "alle Programme und starten Sie die Installation noch einmal; sie stellt zuerst die bisherige "
                "Installation wieder her."));
        end_busy(ctx);
    };

    // Steps 1 to 3, then the catalogue's own rules: the package is read
    // before anything else is looked at.
    package::PackageReader reader(sys);
    package::Fault fault = reader.open(st.setup_source_dir.view());
    if (!fault.ok()) return stop(fault.step, fault.code);
    fault = reader.check_catalogue();
    if (!fault.ok()) {
        if (fault.entry > 0) entry_name = std::string(reader.catalogue().entries[fault.entry - 1].name());
        return stop(fault.step, fault.code);
    }

    // A sealed medium is checked whole before the first byte is written: a
    // copy damaged on its way must not leave half an installation behind.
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
        return stop(package::step::damaged_medium, unsigned_medium.code);
    }
    std::vector<package::MediumFault> damaged;
    if (package::check_seal(sys, st.setup_source_dir.str(), damaged, false, checking) ==
        package::SealState::damaged) {
        entry_name = damaged.front().file;
        return stop(package::step::damaged_medium, damaged.front().code);
    }

    const std::string source_dir = st.setup_source_dir.str();
    const std::string product(product_name);
    const std::string documents[] = {
        product + "-Handbuch.pdf",
        "Informationen zu " + product + "-Demo.pdf",
        base::utf8_literal("Ratgeber für Vereinsbuchführung.pdf"),
        "Struktur des Kontenrahmens.pdf",
    };
    const std::string set_stem = std::string(backup_set_prefix) + "00000";
    // The folder name begins with a backslash; the doubled one reads as one.
    const std::string set_folder = "C:\\" + std::string(backup_folder);
    const std::string set_files[] = {set_folder + "\\" + set_stem + ".W01", set_folder + "\\" + set_stem + ".001"};

    // What a run that was cut off left of these targets goes first.
    std::vector<std::string> targets;
    for (std::size_t k = 1; k <= reader.entry_count(); ++k)
        if (const auto name = reader.catalogue().entries[k - 1].name(); !name.empty()) targets.emplace_back(name);
    for (const auto& doc : documents) targets.push_back("\\WKORVELTD\\" + doc);
    for (const auto& f : set_files) targets.push_back(f);
    finish_cut_run(sys, targets, common::windows_alive_wait(ctx));

    for (std::size_t k = 1; k <= reader.entry_count(); ++k) {
        const base::TPackageEntry& entry = reader.catalogue().entries[k - 1];
        entry_name = std::string(entry.name());
        if (entry_name.empty()) continue;

        status_line.set_text(entry_name + " wird kopiert");
        ctx.app.wait_ms(10);

        // Written in place, the new catalogue would take its old one's room.
        const std::uint64_t replaced = k == 1 ? size_of(sys, entry_name) : 0;
        platform::FileHandle target;
        Result r = staging.create(entry_name, is_document(entry_name) ? Kind::document : Kind::program, target);
        if (r != code::ok) return stop(package::step::create_target, r);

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
        if (!fault.ok()) return stop(fault.step, fault.code);
        st.io_status = code::ok;

        if (k == 1) {
            // The texts come from the catalogue that has just arrived.
            open_program_folder(ctx, do_nothing,
                                package::is_catalogue_target(entry_name) ? staged_name(entry_name) : std::string(),
                                replaced);
            // It has said why.
            if (st.run_ok == 0) return stop(package::step::none, st.io_status);
        }
    }
    reader.close();
    st.io_status = code::ok;

    // The documents and the sample set: one that cannot be copied is passed
    // over without a message, and its old file stays.
    for (const auto& doc : documents)
        if (sys.file_exists(source_dir + doc))
            staging.copy_in(source_dir + doc, "\\WKORVELTD\\" + doc, Kind::beside);
    if (sys.file_exists(source_dir + set_stem + ".W01")) {
        sys.create_directory(set_folder);
        // The two files of the set go together or not at all.
        constexpr int sample_set = 1;
        if (staging.copy_in(source_dir + set_stem + ".W01", set_files[0], Kind::beside, sample_set) != code::ok ||
            staging.copy_in(source_dir + set_stem + ".001", set_files[1], Kind::beside, sample_set) != code::ok) {
            staging.drop(set_files[0]);
            staging.drop(set_files[1]);
        }
    }
    st.io_status = code::ok;

    // Everything has arrived: now the targets are replaced. The texts stay
    // in memory, as the catalogue's file is one of them.
    common::keep_catalogue_in_memory(ctx);
    const PlaceFault placed = staging.put_in_place();
    if (!placed.ok()) {
        entry_name = placed.target;
        return stop(package::step::create_target, placed.code);
    }
    st.io_status = code::ok;
    st.run_ok = 1;
    status_line.set_text("Alle Programmdateien erfolgreich kopiert");
    end_busy(ctx);
}

}  // namespace setup
