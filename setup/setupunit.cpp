#include "setup/setupunit.h"

#include <string>
#include <vector>

#include "backup/datensicher.h"
#include "base/cp1252.h"
#include "base/version.h"
#include "common/dialogs.h"
#include "common/format.h"
#include "data/umsetzrout.h"
#include "data/umsetzrout_run.h"
#include "setup/extract_package.h"
#include "setup/medium_folder.h"
#include "setup/package/package_reader.h"
#include "setup/setup_state.h"
#include "setup/program_folder.h"
#include "setup/setupzeiglws.h"

namespace setup {

base::String255 setup_caption() {
    return base::String255(base::utf8_literal("Installationsprogramm für KORVELT Das Seminarverwaltungsprogramm"));
}

Tsetupfrm::Tsetupfrm(common::RunContext& ctx, SetupState& st)
    : Form(ctx.app, "Tsetupfrm"), ctx_(ctx), st_(st) {
    set_caption(setup_caption());
    set_client_size(556, 380);
    set_border_style(forms::BorderStyle::single);
    set_centered(true);
    set_font_face("MS Sans Serif", 11);
    set_icon({forms::ImageKind::tree, "", forms::colors::white, forms::colors::navy});

    Label2.set_bounds(16, 216, 289, 41);
    Label2.set_word_wrap(true);
    Label2.set_font_face("MS Sans Serif", 13);
    Label2.set_text(base::utf8_literal(
        "Bitte geben Sie das Festplattenlaufwerk an, auf dem KORVELT installiert werden soll; i.a. \"c\""));

    Label1.set_bounds(363, 248, 180, 16);
    Label1.set_auto_size(true);
    Label1.set_text("Ihr VALNOR-Setup-Assistent");

    Label3.set_bounds(16, 88, 337, 25);
    Label3.set_font_face("MS Sans Serif", 13);
    Label3.set_font_style(true);
    Label3.set_text("Demo-Version");
    Label3.set_visible(false);

    Label3a.set_bounds(16, 120, 337, 73);
    Label3a.set_word_wrap(true);
    Label3a.set_font_face("MS Sans Serif", 13);
    Label3a.set_text(
        base::utf8_literal("Es ist in seinen Eingaben begrenzt, da es nicht für den Echteinsatz gedacht ist."));
    Label3a.set_visible(false);

    Label5.set_bounds(16, 280, 513, 25);
    Label5.set_font_face("MS Sans Serif", 13);
    Label5.set_font_color(forms::colors::navy);
    Label5.set_font_style(true);
    Label5.set_status_line(true);

    Image1.set_bounds(368, 16, 169, 225);
    Image1.set_image({forms::ImageKind::tree, "KORVELT", forms::colors::white, forms::colors::navy});
    Image1.set_scaling(forms::Scaling::proportional);

    Edit1.set_bounds(312, 216, 25, 21);
    Edit1.set_tab_order(0);
    Edit1.set_char_case(forms::CharCase::upper);
    Edit1.set_hide_selection(false);
    Edit1.set_text("C");

    k_ok.set_bounds(128, 332, 113, 33);
    k_ok.set_tab_order(1);
    k_ok.set_caption("OK");
    k_ok.set_glyph({forms::ImageKind::check, "", forms::colors::green, forms::colors::button_face});
    k_ok.on_click = [this] { k_okClick(); };

    k_esc.set_bounds(320, 332, 113, 33);
    k_esc.set_tab_order(2);
    k_esc.set_caption("Abbrechen");
    k_esc.set_kind(forms::ButtonKind::cancel);
    k_esc.set_modal_result(forms::mr::none);  // the main window closes through its handler
    k_esc.set_glyph({forms::ImageKind::cross, "", forms::colors::maroon, forms::colors::button_face});
    k_esc.on_click = [this] { k_escClick(); };

    on_activate = [this] { FormActivate(); };
}

void Tsetupfrm::FormActivate() {
    // Once: coming back from the program's own dialogs must not scan again.
    if (activated_) return;
    activated_ = true;

    std::string cwd;
    ctx_.system.get_current_directory(cwd);
    st_.source_folder_length = cwd.size();
    base::String255 dir(cwd);
    // A root ("E:\") already ends in its backslash; a second one would only
    // be read past.
    if (dir.empty() || dir.view().back() != '\\') dir += '\\';
    ctx_.state.setup_source_dir = dir;

    scan_for_installations(ctx_, st_);
    if (st_.found_drive_count == 1) {
        Edit1.set_text(st_.found_drives[1]);
    } else if (st_.found_drive_count > 1) {
        Edit1.set_text("");
        {
            Tsetupzeiglwsfrm chooser(ctx_, st_, this);
            ctx_.app.show_modal(chooser);
        }
        // Only a real pick fills the field; without one it stays empty and
        // the user types a letter.
        if (st_.chosen_drive_index >= 1 && st_.chosen_drive_index <= st_.found_drive_count) {
            Edit1.set_text(st_.found_drives[st_.chosen_drive_index]);
        }
    }
    Edit1.set_focus();
    Label3.set_visible(true);
    Label3a.set_visible(true);
}

namespace {

// The folder tree of the application at the root of the target drive, in
// the order it is created.
constexpr const char* folder_tree[] = {
    "\\WKORVELTD", "\\WKORVELTD\\SEM", "\\WKORVELTD\\TDB", "\\WKORVELTD\\EXPORT", "\\WKORVELTD\\BILDER", "\\WKORVELTD\\SPOOL",
};

// A folder the customer marked hidden or system (or read-only) is there all
// the same: the files go into it as into any other.
bool folder_exists(platform::System& sys, const std::string& folder) {
    std::vector<platform::DirEntry> found;
    const std::uint32_t mask = platform::attr::directory | platform::attr::hidden | platform::attr::system;
    return sys.find_files(folder, mask, found) == platform::code::ok && !found.empty() &&
           (found.front().attributes & platform::attr::directory) != 0;
}

constexpr const char* master_file = "\\WKORVELTD\\SEM\\stamm.dat";
constexpr std::uint16_t backup_window_title = 2300;
constexpr std::uint16_t installed_text = 32;
constexpr std::uint64_t needed_megabytes = 20;

}  // namespace

void Tsetupfrm::k_okClick() {
    common::RunState& s = ctx_.state;
    platform::System& sys = ctx_.system;

    // Only the first character of the field counts ("DX" installs on D).
    const base::ShortString<1> install_drive(std::string_view(Edit1.text()).substr(0, 1));

    // Letter, drive, space, then the medium's folder. Each failure is
    // reported, ends the run as cancelled and leaves no folder behind.
    const auto refuse_letter = [&] {
        st_.outcome = RunOutcome::wrong_drive;
        ctx_.app.message_box(base::utf8_literal("Ungültige Laufwerkbezeichnung"));
        Edit1.set_text("");
        Edit1.set_focus();
    };
    bool checked = false;
    // A stopped extraction is never reported as a finished installation, even
    // when an earlier installation's master record sets run_ok again below.
    bool extraction_stopped = false;
    if (install_drive < std::string_view("C") || install_drive > std::string_view("Z")) {
        refuse_letter();
    } else if (sys.set_current_directory(std::string(install_drive.view()) + ":\\") != platform::code::ok) {
        // A drive that is missing or not ready: the same as a wrong letter.
        refuse_letter();
    } else {
        std::uint64_t free_bytes = 0;
        // A drive whose free space cannot be read counts as having none.
        if (sys.free_space(install_drive.view()[0], free_bytes) != platform::code::ok) free_bytes = 0;
        if (free_bytes / 1000000 < needed_megabytes) {
            const base::String255 text =
                base::String255(base::utf8_literal("Auf dem Laufwerk ist nicht genügend Speicherplatz frei. ")) +
                product_name + base::utf8_literal(" benötigt mind. ") +
                common::number_text(static_cast<std::int32_t>(needed_megabytes), 0) + " MB";
            st_.outcome = RunOutcome::too_little_space;
            ctx_.app.message_box(text);
        } else if (st_.source_folder_length > medium_folder_max()) {
            // setup_source_dir holds a cut folder, or one whose files' paths
            // would be: a cut path names another file, never the medium's.
            st_.outcome = RunOutcome::medium_folder_too_long;
            ctx_.app.message_box(medium_folder_message(st_.source_folder_length));
        } else {
            checked = true;
        }
    }

    if (checked) {
        // From here on the window is never used for input again.
        k_esc.set_enabled(false);
        k_ok.set_enabled(false);

        // The folder tree: folders that exist already pass silently. One that
        // neither exists nor can be made stops the run before anything is
        // written (step 12 of the extraction's message): an installation
        // without it would be reported complete.
        std::string missing_folder;
        platform::Result folder_result = platform::code::ok;
        for (const char* folder : folder_tree) {
            const platform::Result r = sys.create_directory(folder);
            s.io_status = 0;
            if (r != platform::code::ok && missing_folder.empty() && !folder_exists(sys, folder)) {
                missing_folder = folder;
                folder_result = r;
            }
        }

        // The package, the documents and the sample set.
        if (missing_folder.empty()) {
            extract_package(ctx_, Label5);
        } else {
            s.run_ok = 0;
            ctx_.app.message_box(extraction_message(package::step::make_folder, folder_result, missing_folder).view());
        }

        // After a stopped extraction the program ends; every window and
        // message that still follows closes again at once.
        extraction_stopped = s.run_ok == 0;
        if (extraction_stopped) close();

        // Where the programs are now.
        Label5.set_text(base::String255("Sie finden die Programme im Ordner \\WKORVELTD auf Laufwerk ") + install_drive);

        // A missing master file is restored from the backup set on drive C
        // (the sample set the extraction has copied there).
        bool go_on = true;
        {
            platform::FileHandle f;
            s.io_status = sys.open_file(master_file, platform::OpenMode::read_only, base::TMasterRecord::size, f);
            if (f.valid()) sys.close(f);
            const std::int32_t probe = s.io_status;
            s.io_status = 0;
            // Only a master file that is not there: one that is there but
            // held or unreadable for a moment must never be overwritten
            // with a backup set; reading the master record below reports it.
            if (probe == platform::code::file_not_found || probe == platform::code::path_not_found) {
                backup::open_backup_window(ctx_, backup_window_title, 'C');
                if (s.run_ok == 0) go_on = false;
                if (!go_on && !extraction_stopped) st_.outcome = RunOutcome::restore_failed;
            }
        }

        // The master record, and the conversion of data older than 3.52.
        if (go_on) {
            platform::FileHandle f;
            common::check_io(ctx_, 1, sys.open_file(master_file, platform::OpenMode::read_only,
                                                    base::TMasterRecord::size, f));
            std::uint32_t done = 0;
            s.io_status = sys.read(f, s.master_record.data(), 1, done);
            sys.close(f);
            s.io_status = 0;
            s.run_ok = 1;
            // Text, not numbers: "3.6" sorts after "3.52" and converts nothing.
            if (s.master_record.data_version() < std::string_view(base::current_data_version)) {
                data::Tumsetzroutfrm conversion(ctx_, this);
                ctx_.app.show_modal(conversion);
                if (s.run_ok == 0 && !extraction_stopped) st_.outcome = RunOutcome::conversion_stopped;
            } else {
                data::remove_spare_working_copies(sys);
            }
        }
    }

    // The final report: every path ends here, and the program with it.
    if (extraction_stopped) st_.outcome = RunOutcome::extraction_stopped;
    if (s.run_ok == 1 && !extraction_stopped) {
        st_.outcome = RunOutcome::installed;
        common::show_info(ctx_, installed_text, 0, false);
    } else {
        ctx_.app.message_box("Installation abgebrochen");
    }
    close_program(ctx_, st_, setup_caption());
}

void Tsetupfrm::k_escClick() { close(); }

void scan_for_installations(common::RunContext& ctx, SetupState& st) {
    st.found_drive_count = 0;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        // Empty removable drives and missing drives must fail quietly.
        ctx.system.set_error_mode(platform::sem_failcriticalerrors | platform::sem_noopenfileerrorbox);
        const std::string path = std::string(1, letter) + ":" + program_folder;
        std::vector<platform::DirEntry> found;
        if (ctx.system.find_files(path, platform::attr::directory, found) != 0 || found.empty()) continue;
        if (base::cp1252_upper(found.front().name) == program_folder_name &&
            st.found_drive_count < max_found_drives) {
            ++st.found_drive_count;
            st.found_drives[st.found_drive_count].assign(std::string_view(&letter, 1));
        }
    }
}

namespace {

struct GuardedName {
    const char* mutex;
    const char* message;  // UTF-8
};

constexpr GuardedName guarded_names[] = {
    {"KORVELT.EXE", "KORVELT läuft bereits!"},
    {"BRAXOLIN.EXE", "BRAXOLIN läuft bereits!"},
    {"QUENDA.EXE", "QUENDA läuft bereits!"},
};

}  // namespace

void single_instance_guard(common::RunContext& ctx, SetupState& st) {
    for (const auto& g : guarded_names) {
        platform::MutexHandle handle;
        bool existed = false;
        // A creation that fails outright counts as "not running".
        ctx.system.create_mutex(g.mutex, true, handle, existed);
        st.instance_mutex = handle;
        if (existed) {
            st.outcome = RunOutcome::program_running;
            ctx.app.message_box(base::utf8_literal(g.message), "KORVELT-Setup");
            ctx.system.exit_process(0);
        }
    }
}

void finalize_setupunit(common::RunContext& ctx, SetupState& st) {
    if (st.instance_mutex.valid()) {
        ctx.system.close_mutex(st.instance_mutex);
        st.instance_mutex = {};
    }
}

int run_setup_program(common::RunContext& ctx, SetupState& st) {
    single_instance_guard(ctx, st);
    ctx.app.set_title("KORVELT-Setup");
    {
        Tsetupfrm main(ctx, st);
        ctx.app.run(main);
    }
    // A normal end (Esc) runs what the program folder check registered;
    // the closing routine ends the process without it.
    for (auto& procedure : ctx.state.exit_procedures) procedure();
    finalize_setupunit(ctx, st);
    return 0;
}

}  // namespace setup
