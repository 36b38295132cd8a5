#include "common/hilfe.h"

#include "common/catalogue.h"
#include "common/format.h"
#include "common/info.h"

namespace common {

Thilfefrm::Thilfefrm(RunContext& ctx, forms::Form* owner) : Form(ctx.app, "Thilfefrm", owner), ctx_(ctx) {
    set_client_size(633, 341);
    set_border_style(forms::BorderStyle::single);
    set_centered(true);
    set_caption("Hilfe");

    Image1.set_bounds(0, 0, 65, 105);
    Image1.set_image({forms::ImageKind::help, "", forms::colors::white, forms::colors::green});
    Image1.set_scaling(forms::Scaling::proportional);
    Image1.set_transparent(true);

    StaticText1.set_bounds(8, 72, 601, 201);
    StaticText1.set_font_face("Lucida Console", 13);
    StaticText1.set_tab_order(1);

    button_ende.set_bounds(264, 296, 113, 33);
    button_ende.set_kind(forms::ButtonKind::close);
    button_ende.set_caption("&Schlie\xDF" "en");
    button_ende.set_tab_order(0);
    button_ende.on_click = [this] { button_endeClick(); };

    on_activate = [this] { FormActivate(); };
    set_active_control(&button_ende);
}

void Thilfefrm::FormActivate() { button_ende.set_caption("&" + ui_text(ctx_, 9604)); }

void Thilfefrm::button_endeClick() {
    // The close kind of the button closes the window.
}

void show_help(RunContext& ctx) {
    if (ctx.state.help_number == 0) ctx.state.help_number = 965;
    Thilfefrm f(ctx, dialog_owner(ctx));
    // The lookup first: a missing T 9608 is reported through a dialog that
    // resets help_number, and the caption must name the lines shown below.
    const base::String255 caption = ui_text(ctx, 9608);
    f.set_caption(numbered_caption(caption, ctx.state.help_number, 1));
    f.set_color(forms::colors::money_green);
    f.StaticText1.set_text("");
    const std::string_view insert = ctx.state.help_insert.view().substr(0, 20);
    std::string text;
    for (std::uint32_t i = 0; i <= 9; ++i) {
        // Line numbers are 16 bits: help numbers above 6552 wrap, as the catalogue counts.
        const auto line = static_cast<std::uint16_t>(ctx.state.help_number * 10u + i);
        text += get_text(ctx, 'H', line, insert).view();
        text += '\r';
    }
    f.StaticText1.set_text(text);
    ctx.app.show_modal(f);
}

}  // namespace common
