#include "setup/extract_package.h"
#include "setup/setup_state.h"

#include <string>
#include <vector>

#include "base/cp1252.h"
#include "common/copy_file.h"
#include "common/keep_alive.h"
#include "setup/package/medium_seal.h"
#include "setup/package/package_reader.h"
#include "setup/program_folder.h"

namespace setup {

namespace {

using platform::Result;
namespace code = platform::code;

constexpr std::string_view backup_folder = "\\WSICH-KORVELTD";
constexpr std::string_view backup_set_prefix = "SEM";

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

    auto report = [&](std::uint16_t extraction_step, Result result) {
        st.io_status = result;
        // The folder check after entry 1 may have set it already.
        st.run_ok = 0;
        ctx.app.message_box(extraction_message(extraction_step, result, entry_name).view());
        end_busy(ctx);
    };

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

        platform::FileHandle target;
        Result r = sys.create_file(entry_name, 1, target);
        if (r != code::ok) {
            target = {};
            // A document open in a viewer keeps its old contents; its chunks
            // are read past so that the next entry gets its own.
            if (r != code::sharing_violation || entry_name.find(".pdf") == std::string::npos)
                return report(package::step::create_target, r);
            st.io_status = code::ok;
        }

        fault = reader.copy_entry(k, target);
        if (target.valid()) {
            r = sys.close(target);
            if (fault.ok() && r != code::ok) {
                fault.step = package::step::write_chunk;
                fault.code = r;
            }
            // A cut file must never look installed.
            if (!fault.ok()) sys.delete_file(entry_name);
        }
        if (!fault.ok()) return report(fault.step, fault.code);
        st.io_status = code::ok;

        if (k == 1) {
            open_program_folder(ctx, do_nothing);
            if (st.run_ok == 0) {
                end_busy(ctx);
                return;
            }
        }
    }
    reader.close();
    st.io_status = code::ok;
    st.run_ok = 1;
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
    // the installation is not complete. A medium without a document is
    // fine; a document held open in a viewer keeps its old contents.
    const auto copy_beside = [&](const std::string& from, const std::string& to) {
        if (common::copy_file(sys, st, from, to)) return true;
        const Result r = st.io_status;
        if (!sys.file_exists(from)) return true;
        if (r == code::sharing_violation && sys.file_exists(to)) return true;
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
    end_busy(ctx);
}

}  // namespace setup
