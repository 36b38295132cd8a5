#include "backup/datensicherlw.h"

#include "backup/inputzeiglws.h"
#include "base/cp1252.h"
#include "common/catalogue.h"
#include "common/dialogs.h"

namespace backup {

Tdatensicherlwfrm::Tdatensicherlwfrm(common::RunContext& ctx, RestoreState& st, forms::Form* owner)
    : Form(ctx.app, "Tdatensicherlwfrm", owner), ctx_(ctx), st_(st) {
    set_caption("Sicherungslaufwerk");
    set_client_size(366, 214);
    set_border_style(forms::BorderStyle::single_no_buttons);
    set_centered(true);
    set_font_face("MS Sans Serif", 11);

    // The shipped question is long: two right-aligned lines beside the field.
    Label1.set_bounds(8, 36, 300, 48);
    Label1.set_word_wrap(true);
    Label1.set_alignment(forms::Alignment::right);
    Label1.set_layout(forms::VAlignment::center);
    Label1.set_font_face("Arial", 16);
    Label1.set_font_color(forms::colors::black);

    Edit1.set_bounds(318, 48, 33, 25);
    Edit1.set_max_length(1);
    Edit1.set_char_case(forms::CharCase::upper);
    Edit1.set_font_face("Arial", 15);
    Edit1.set_tab_order(0);

    ok.set_bounds(48, 144, 113, 33);
    ok.set_kind(forms::ButtonKind::ok);
    ok.set_caption("&OK");
    ok.set_tab_order(1);
    ok.on_click = [this] { okClick(); };

    abbrechen.set_bounds(204, 144, 113, 33);
    abbrechen.set_kind(forms::ButtonKind::cancel);
    abbrechen.set_tab_order(2);
    abbrechen.on_click = [this] { abbrechenClick(); };

    on_activate = [this] { FormActivate(); };
    FormCreate();
}

void Tdatensicherlwfrm::FormCreate() {
    Label1.set_text(common::ui_text(ctx_, 9907));
    Edit1.set_text("");
    abbrechen.set_caption("&" + common::ui_text(ctx_, 9603).str());
    ctx_.state.answer_key = 27;
}

void Tdatensicherlwfrm::FormActivate() {
    set_modal_result(forms::mr::none);
    // Once per showing: coming back from the chooser or an error window
    // must not scan again.
    if (scanned_) return;
    scanned_ = true;
    scan_backup_drives(ctx_, st_);
    if (st_.backup_drive_count == 1) {
        Edit1.set_text(st_.backup_drives[1]);
    } else if (st_.backup_drive_count > 1) {
        Edit1.set_text("");
        {
            Tinputzeiglwsfrm chooser(ctx_, st_, this);
            ctx_.app.show_modal(chooser);
        }
        const std::size_t i = st_.chosen_backup_drive;
        Edit1.set_text(i >= 1 && i <= st_.backup_drive_count ? st_.backup_drives[i].str() : std::string());
    }
    Edit1.set_focus();
}

void Tdatensicherlwfrm::okClick() {
    set_modal_result(forms::mr::none);  // the OK kind would close the dialog at once
    const base::String255 text(Edit1.text());
    if (common::first_char_in_set(ctx_, text, common::char_range('A', 'Z'), 0, 9406)) {
        st_.backup_drive_letter = text.view()[0];
        ctx_.state.answer_key = 0;
        close();
        return;
    }
    Edit1.set_focus();
}

void Tdatensicherlwfrm::abbrechenClick() {
    ctx_.state.answer_key = 27;
    close();
}

void scan_backup_drives(common::RunContext& ctx, RestoreState& st) {
    st.backup_drive_count = 0;
    const std::string folder_name = base::cp1252_upper(backup_folder.substr(1));
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        // Empty removable drives and missing drives must fail quietly.
        ctx.system.set_error_mode(platform::sem_failcriticalerrors | platform::sem_noopenfileerrorbox);
        const std::string path = std::string(1, letter) + ":" + std::string(backup_folder);
        std::vector<platform::DirEntry> found;
        if (ctx.system.find_files(path, platform::attr::directory, found) != platform::code::ok) continue;
        for (const auto& e : found) {
            if (base::cp1252_upper(e.name) != folder_name) continue;
            if (st.backup_drive_count < max_backup_drives) {
                ++st.backup_drive_count;
                st.backup_drives[st.backup_drive_count].assign(std::string_view(&letter, 1));
            }
        }
    }
    ctx.state.io_status = 0;
}

void choose_backup_drive(common::RunContext& ctx, RestoreState& st) {
    Tdatensicherlwfrm dialog(ctx, st, common::dialog_owner(ctx));
    ctx.app.show_modal(dialog);
}

}  // namespace backup
