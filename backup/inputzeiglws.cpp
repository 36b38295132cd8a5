#include "backup/inputzeiglws.h"

#include "base/cp1252.h"
#include "common/format.h"

namespace backup {

Tinputzeiglwsfrm::Tinputzeiglwsfrm(common::RunContext& ctx, RestoreState& st, forms::Form* owner)
    : Form(ctx.app, "Tinputzeiglwsfrm", owner), ctx_(ctx), st_(st) {
    set_caption("");
    set_client_size(478, 315);
    set_border_style(forms::BorderStyle::single_no_buttons);
    set_centered(true);
    set_font_face("MS Sans Serif", 11);

    Label1.set_bounds(20, 16, 437, 25);
    Label1.set_layout(forms::VAlignment::center);
    Label1.set_font_face("Arial", 15);

    Label3.set_bounds(20, 48, 437, 25);
    Label3.set_layout(forms::VAlignment::center);
    Label3.set_font_face("Arial", 15);
    Label3.set_text(base::utf8_literal("Bitte wählen Sie das entsprechende Laufwerk aus"));

    RadioGroup1.set_bounds(146, 88, 185, 105);
    RadioGroup1.set_caption("Laufwerke");
    RadioGroup1.set_tab_order(1);
    RadioGroup1.on_click = [this] { RadioGroup1Click(); };

    button_ok.set_bounds(182, 262, 113, 33);
    button_ok.set_kind(forms::ButtonKind::close);
    button_ok.set_caption(base::utf8_literal("S&chließen"));
    button_ok.set_tab_order(0);
    button_ok.set_enabled(false);
    button_ok.on_click = [this] { button_okClick(); };

    on_activate = [this] { FormActivate(); };
    // No title-bar buttons; where a system still offers a way to close the
    // window (Alt+F4), it stays open until a drive is picked.
    on_close = [this](forms::CloseAction& action) {
        if (st_.chosen_backup_drive == 0 && !ctx_.app.terminate_requested()) action = forms::CloseAction::none;
    };
}

void Tinputzeiglwsfrm::FormActivate() {
    set_modal_result(forms::mr::none);
    if (activated_) return;  // the items are added once
    activated_ = true;
    st_.chosen_backup_drive = 0;
    base::ShortString<78> text(std::string(backup_folder.substr(1)) + " auf verschiedenen Laufwerken gefunden");
    Label1.set_text(text);
    const std::size_t count = std::min<std::size_t>(st_.backup_drive_count, max_backup_drives);
    RadioGroup1.set_height(static_cast<int>(count) * 20 + 32);
    for (std::size_t i = 1; i <= count; ++i)
        RadioGroup1.add_item(st_.backup_drives[i].str() + common::blank_string(3).str());
}

void Tinputzeiglwsfrm::RadioGroup1Click() {
    if (RadioGroup1.item_index() < 0) return;
    st_.chosen_backup_drive = static_cast<std::uint8_t>(RadioGroup1.item_index() + 1);
    button_ok.set_enabled(true);
}

void Tinputzeiglwsfrm::button_okClick() { close(); }

}  // namespace backup
