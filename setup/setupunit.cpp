#include "setup/setupunit.h"

#include <vector>

#include "base/cp1252.h"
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

void Tsetupfrm::k_okClick() {
    // The install run belongs to its own module and is not part of this window.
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
    finalize_setupunit(ctx, st);
    return 0;
}

}  // namespace setup
