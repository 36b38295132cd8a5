#include "common/drive_chooser.h"

#include "base/cp1252.h"

namespace common {

DriveChooserForm::DriveChooserForm(RunContext& ctx, const char* class_name, forms::Form* owner,
                                   std::uint8_t& chosen, const Layout& layout)
    : Form(ctx.app, class_name, owner), ctx_(ctx), chosen_(chosen) {
    set_caption("");
    set_client_size(layout.client_width, 315);
    set_border_style(forms::BorderStyle::single_no_buttons);
    set_centered(true);
    set_font_face("MS Sans Serif", 11);

    Label1.set_bounds(20, 16, layout.label1_width, 25);
    Label1.set_layout(forms::VAlignment::center);
    Label1.set_font_face("Arial", 15);

    Label3.set_bounds(20, 48, layout.label3_width, 25);
    Label3.set_layout(forms::VAlignment::center);
    Label3.set_font_face("Arial", 15);
    Label3.set_text(base::utf8_literal("Bitte wählen Sie das entsprechende Laufwerk aus"));

    RadioGroup1.set_bounds(layout.radio_left, 88, 185, 105);
    RadioGroup1.set_caption("Laufwerke");
    RadioGroup1.set_tab_order(1);
    RadioGroup1.on_click = [this] { RadioGroup1Click(); };

    button_ok.set_bounds(layout.button_left, layout.button_top, 113, 33);
    button_ok.set_kind(forms::ButtonKind::close);
    button_ok.set_caption(base::utf8_literal("S&chließen"));
    button_ok.set_tab_order(0);
    button_ok.set_enabled(false);
    button_ok.on_click = [this] { button_okClick(); };

    // No title-bar buttons; where a system still offers a way to close the
    // window (Alt+F4), it stays open until a drive is picked.
    on_close = [this](forms::CloseAction& action) {
        if (chosen_ == 0 && !ctx_.app.terminate_requested()) action = forms::CloseAction::none;
    };
}

void DriveChooserForm::RadioGroup1Click() {
    if (RadioGroup1.item_index() < 0) return;
    chosen_ = static_cast<std::uint8_t>(RadioGroup1.item_index() + 1);
    button_ok.set_enabled(true);
}

void DriveChooserForm::button_okClick() { close(); }

}  // namespace common
