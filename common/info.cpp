#include "common/info.h"

#include "common/catalogue.h"
#include "common/format.h"
#include "common/hilfe.h"
#include "common/tones.h"

namespace common {

Tinfofrm::Tinfofrm(RunContext& ctx, forms::Form* owner) : Form(ctx.app, "Tinfofrm", owner), ctx_(ctx) {
    set_client_size(588, 145);
    set_border_style(forms::BorderStyle::single_no_buttons);
    set_centered(true);
    set_font_face("MS Sans Serif", 11);
    set_key_preview(true);

    Image1.set_bounds(0, 0, 65, 105);
    Image1.set_image({forms::ImageKind::info, "", forms::colors::white, forms::colors::navy});
    Image1.set_scaling(forms::Scaling::proportional);
    Image1.set_transparent(true);

    Label1.set_bounds(56, 16, 513, 57);
    Label1.set_auto_size(false);
    Label1.set_font_face("Arial", 15);
    Label1.set_font_color(forms::colors::window_text);
    Label1.set_layout(forms::VAlignment::center);
    Label1.set_word_wrap(true);

    button_ok.set_bounds(56, 96, 113, 33);
    button_ok.set_kind(forms::ButtonKind::ok);
    button_ok.set_caption("&OK");
    button_ok.set_tab_order(0);
    button_ok.on_click = [this] { button_okClick(); };

    button_esc.set_bounds(224, 96, 113, 33);
    button_esc.set_kind(forms::ButtonKind::cancel);
    button_esc.set_caption("&Abbrechen");
    button_esc.set_tab_order(1);
    button_esc.on_click = [this] { button_escClick(); };

    button_Hilfe.set_bounds(392, 96, 113, 33);
    button_Hilfe.set_kind(forms::ButtonKind::help);
    button_Hilfe.set_caption("&Hilfe");
    button_Hilfe.set_tab_order(2);
    button_Hilfe.on_click = [this] { button_HilfeClick(); };

    on_activate = [this] { FormActivate(); };
    on_key_down = [this](forms::KeyEvent& e) { FormKeyDown(e); };
    on_key_up = on_key_down;
    set_active_control(&button_ok);
}

void Tinfofrm::FormActivate() {
    button_esc.set_caption("&" + ui_text(ctx_, 9603));
    button_Hilfe.set_caption("&" + ui_text(ctx_, 9608));
}

void Tinfofrm::button_okClick() { ctx_.state.answer_key = 13; }

void Tinfofrm::button_escClick() { ctx_.state.answer_key = 27; }

void Tinfofrm::button_HilfeClick() { show_help(ctx_); }

void Tinfofrm::FormKeyDown(forms::KeyEvent& e) {
    // F1 asks for help even while the help button is disabled. The key-up
    // of the same press belongs to the help window by then; acting on it
    // here as well would open the help a second time.
    if (e.key == forms::vk::f1) {
        if (!e.up) button_HilfeClick();
        e.key = 0;
    }
}

base::String255 numbered_caption(const base::String255& caption, std::int32_t number, int blanks) {
    base::String255 s = caption;
    s += std::string_view("  ", static_cast<std::size_t>(blanks == 1 ? 1 : 2));
    s += '(';
    s += number_text(number, 0);
    s += ')';
    return s;
}

forms::Form* dialog_owner(RunContext& ctx) { return ctx.app.active_form(); }

void dialog_signal(RunContext& ctx, bool brief) {
    signal_sound(ctx.state, ctx.system, [&ctx](std::int32_t ms) { ctx.app.wait_ms(ms); }, brief);
}

namespace {

// Creation, buttons and help number as every routine of this window sets them.
void prepare(RunContext& ctx, Tinfofrm& f, std::uint16_t help, bool allow_cancel) {
    ctx.state.help_number = help;
    f.button_esc.set_enabled(allow_cancel);
    f.button_Hilfe.set_enabled(ctx.state.help_number != 0);
}

}  // namespace

void show_message(RunContext& ctx, const base::String255& title, const base::String255& text, std::uint16_t help) {
    const base::ShortString<40> t40(title);
    const base::ShortString<80> x80(text);
    Tinfofrm f(ctx, dialog_owner(ctx));
    prepare(ctx, f, help, false);
    f.set_caption(t40);
    f.Label1.set_text(x80);
    dialog_signal(ctx, true);
    ctx.app.show_modal(f);
}

void show_error(RunContext& ctx, std::uint16_t number, std::uint16_t help) {
    const base::ShortString<80> text = error_text(ctx, number);
    Tinfofrm f(ctx, dialog_owner(ctx));
    prepare(ctx, f, help, false);
    f.Label1.set_font_color(forms::colors::red);
    f.Label1.set_font_style(true);
    f.Label1.set_text(text);
    dialog_signal(ctx, false);
    f.set_caption(numbered_caption(ui_text(ctx, 9602), number));
    ctx.app.show_modal(f);
}

void show_info(RunContext& ctx, std::uint16_t number, std::uint16_t help, bool allow_cancel) {
    const base::ShortString<164> text = info_text(ctx, number);
    Tinfofrm f(ctx, dialog_owner(ctx));
    prepare(ctx, f, help, allow_cancel);
    f.set_caption(numbered_caption(ui_text(ctx, 9609), number));
    f.Label1.set_font_color(forms::colors::black);
    f.Label1.set_font_style(false);
    f.Label1.set_text(text);
    dialog_signal(ctx, false);
    ctx.app.show_modal(f);
}

}  // namespace common
