#include "setup/setupzeiglws.h"

#include "base/cp1252.h"

namespace setup {

Tsetupzeiglwsfrm::Tsetupzeiglwsfrm(common::RunContext& ctx, SetupState& st, forms::Form* owner)
    : Form(ctx.app, "Tsetupzeiglwsfrm", owner), ctx_(ctx), st_(st) {
    set_caption("");
    set_client_size(416, 315);
    set_border_style(forms::BorderStyle::single_no_buttons);
    set_centered(true);
    set_font_face("MS Sans Serif", 11);

    Label1.set_bounds(20, 16, 381, 25);
    Label1.set_layout(forms::VAlignment::center);
    Label1.set_font_face("Arial", 15);

    Label3.set_bounds(20, 48, 333, 25);
    Label3.set_layout(forms::VAlignment::center);
    Label3.set_font_face("Arial", 15);
    Label3.set_text(base::utf8_literal("Bitte wählen Sie das entsprechende Laufwerk aus"));

    RadioGroup1.set_bounds(96, 88, 185, 105);
    RadioGroup1.set_caption("Laufwerke");
    RadioGroup1.set_tab_order(1);
    RadioGroup1.on_click = [this] { RadioGroup1Click(); };

    button_ok.set_bounds(128, 256, 113, 33);
    button_ok.set_kind(forms::ButtonKind::close);
    button_ok.set_caption(base::utf8_literal("S&chließen"));
    button_ok.set_tab_order(0);
    button_ok.set_enabled(false);
    button_ok.on_click = [this] { button_okClick(); };

    on_activate = [this] { FormActivate(); };
    // The window has no title-bar buttons; where a system still offers a
    // way to close it (Alt+F4), it stays open until a drive is picked.
    on_close = [this](forms::CloseAction& action) {
        if (st_.chosen_drive_index == 0 && !ctx_.app.terminate_requested()) action = forms::CloseAction::none;
    };
}

void Tsetupzeiglwsfrm::FormActivate() {
    if (activated_) return;  // the items are added once
    activated_ = true;
    st_.chosen_drive_index = 0;
    Label1.set_text(std::string(program_folder_name) + " auf verschiedenen Laufwerken gefunden");
    RadioGroup1.set_height(20 * st_.found_drive_count + 32);
    for (std::size_t i = 1; i <= st_.found_drive_count && i <= max_found_drives; ++i) {
        RadioGroup1.add_item(st_.found_drives[i].str() + "   ");
    }
}

void Tsetupzeiglwsfrm::RadioGroup1Click() {
    if (RadioGroup1.item_index() < 0) return;
    st_.chosen_drive_index = static_cast<std::uint8_t>(RadioGroup1.item_index() + 1);
    button_ok.set_enabled(true);
}

void Tsetupzeiglwsfrm::button_okClick() { close(); }

}  // namespace setup
