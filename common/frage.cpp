#include "common/frage.h"

#include "common/catalogue.h"
#include "common/hilfe.h"
#include "common/info.h"

namespace common {

Tfragefrm::Tfragefrm(RunContext& ctx, forms::Form* owner) : Form(ctx.app, "Tfragefrm", owner), ctx_(ctx) {
    set_client_size(621, 131);
    set_border_style(forms::BorderStyle::single_no_buttons);
    set_centered(true);
    set_caption("Frage");
    set_font_face("MS Sans Serif", 11);
    set_key_preview(true);

    Label1.set_bounds(56, 16, 537, 49);
    Label1.set_auto_size(false);
    Label1.set_font_face("Arial", 15);
    Label1.set_font_color(forms::colors::window_text);
    Label1.set_layout(forms::VAlignment::center);
    Label1.set_word_wrap(true);

    Image1.set_bounds(0, 0, 65, 105);
    Image1.set_image({forms::ImageKind::question, "", forms::colors::white, forms::colors::navy});
    Image1.set_scaling(forms::Scaling::proportional);
    Image1.set_transparent(true);

    button_ja.set_bounds(32, 88, 113, 33);
    button_ja.set_kind(forms::ButtonKind::ok);
    button_ja.set_tab_order(0);
    button_ja.on_click = [this] { button_jaClick(); };

    button_nein.set_bounds(176, 88, 113, 33);
    button_nein.set_kind(forms::ButtonKind::no);
    button_nein.set_tab_order(1);
    button_nein.on_click = [this] { button_neinClick(); };

    button_esc.set_bounds(320, 88, 113, 33);
    button_esc.set_kind(forms::ButtonKind::cancel);
    button_esc.set_glyph({forms::ImageKind::cross, "", forms::colors::maroon, forms::colors::button_face});
    button_esc.set_tab_order(2);
    button_esc.on_click = [this] { button_escClick(); };

    button_Hilfe.set_bounds(464, 88, 113, 33);
    button_Hilfe.set_kind(forms::ButtonKind::help);
    button_Hilfe.set_tab_order(3);
    button_Hilfe.on_click = [this] { button_HilfeClick(); };

    // Esc goes to cancel while it is enabled, otherwise it answers no.
    set_esc_order({&button_ja, &button_esc, &button_Hilfe, &button_nein});

    on_activate = [this] { FormActivate(); };
    on_key_down = [this](forms::KeyEvent& e) { FormKeyDown(e); };
    on_key_up = on_key_down;
}

void Tfragefrm::FormActivate() {
    // Every activation, also back from the help window: Enter gives the preset answer.
    if (ctx_.state.answer_yes != 0) {
        button_ja.set_focus();
    } else {
        button_nein.set_focus();
    }
}

void Tfragefrm::button_jaClick() {
    ctx_.state.answer_yes = 1;
    ctx_.state.answer_key = 0;
}

void Tfragefrm::button_neinClick() {
    ctx_.state.answer_yes = 0;
    ctx_.state.answer_key = 0;
}

void Tfragefrm::button_escClick() {
    ctx_.state.answer_yes = 0;
    ctx_.state.answer_key = 27;
}

void Tfragefrm::button_HilfeClick() { show_help(ctx_); }

void Tfragefrm::FormKeyDown(forms::KeyEvent& e) {
    if (e.key == forms::vk::f1) {
        if (!e.up) button_HilfeClick();
        e.key = 0;
    }
}

void ask(RunContext& ctx, std::uint16_t number, std::uint16_t help, bool default_yes, bool allow_cancel) {
    ctx.state.answer_yes = default_yes ? 1 : 0;
    const base::ShortString<164> question(question_text(ctx, number) + std::string_view("?"));
    ctx.state.help_number = help;
    Tfragefrm f(ctx, dialog_owner(ctx));
    f.button_ja.set_caption("&" + ui_text(ctx, 9606));
    f.button_nein.set_caption("&" + ui_text(ctx, 9607));
    f.button_esc.set_caption("&" + ui_text(ctx, 9603));
    f.button_Hilfe.set_caption("&" + ui_text(ctx, 9608));
    f.button_esc.set_enabled(allow_cancel);
    f.button_Hilfe.set_enabled(ctx.state.help_number != 0);
    f.set_caption(numbered_caption(ui_text(ctx, 9605), number));
    f.Label1.set_text(question);
    dialog_signal(ctx, false);
    ctx.app.show_modal(f);
}

}  // namespace common
