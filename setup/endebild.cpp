#include "setup/endebild.h"

#include "base/cp1252.h"
#include "common/catalogue.h"

namespace setup {
namespace {

void on_navy(forms::Label& l, int left, int top, int width, int height, forms::Color colour, int size, bool bold) {
    l.set_bounds(left, top, width, height);
    l.set_font_face("Arial", size);
    l.set_font_color(colour);
    l.set_font_style(bold);
    l.set_transparent(true);
}

}  // namespace

Tendebildfrm::Tendebildfrm(common::RunContext& ctx, SetupState& st, forms::Form* owner)
    : Form(ctx.app, "Tendebildfrm", owner), ctx_(ctx), st_(st) {
    set_client_size(1152, 815);
    set_border_style(forms::BorderStyle::single_no_buttons);
    set_centered(true);
    set_font_face("Arial", 11);

    on_navy(Label1, 48, 248, 700, 32, forms::colors::yellow, 27, false);
    Label1.set_auto_size(true);
    Label1.set_alignment(forms::Alignment::center);

    on_navy(Label2, 488, 368, 140, 18, forms::colors::yellow, 15, true);
    Label2.set_auto_size(true);
    Label2.set_alignment(forms::Alignment::center);
    Label2.set_text("VALNOR-Software");

    on_navy(Label3, 488, 392, 169, 145, forms::colors::yellow, 15, false);
    Label3.set_word_wrap(true);
    Label3.set_text(base::utf8_literal(
        "Fragen zu KORVELT beantworten Ihnen gern Ihr Fachhändler und der Kundendienst von VALNOR-Software."));

    Image1.set_bounds(424, 368, 33, 33);
    Image1.set_image({forms::ImageKind::emblem, "V", forms::colors::navy, forms::colors::yellow});

    Image2.set_bounds(88, 48, 561, 161);
    Image2.set_image({forms::ImageKind::banner, "KORVELT", forms::colors::yellow, forms::colors::navy});
    Image2.set_scaling(forms::Scaling::proportional);

    Image3.set_bounds(648, 8, 128, 73);
    Image3.set_image({forms::ImageKind::emblem, "VS", forms::colors::white, forms::colors::navy});
    Image3.set_transparent(true);

    on_navy(Label7, 200, 320, 130, 18, forms::colors::white, 15, true);
    Label7.set_alignment(forms::Alignment::center);
    Label7.set_text(base::utf8_literal("Gegründet 1996:"));

    on_navy(Label9, 200, 400, 130, 18, forms::colors::white, 15, true);
    Label9.set_alignment(forms::Alignment::center);
    Label9.set_text("VALNOR-Software");

    Timer1.set_interval(2000);
    Timer1.set_enabled(true);
    Timer1.on_timer = [this] { Timer1Timer(); };

    FormCreate();
}

void Tendebildfrm::FormCreate() {
    set_window_state(forms::WindowState::maximized);
    // The test is made once per run; later end screens keep its answer.
    if (st_.end_screen_wide < 0) st_.end_screen_wide = ctx_.app.work_area().width > 800 ? 1 : 0;
    if (st_.end_screen_wide == 1) {
        set_height(580);
        set_width(808);
        set_window_state(forms::WindowState::normal);
        center_on_screen();
    }
}

void Tendebildfrm::Timer1Timer() { close(); }

void show_end_screen(common::RunContext& ctx, SetupState& st, const base::ShortString<80>& caption) {
    Tendebildfrm f(ctx, st, ctx.app.active_form());
    f.set_color(forms::colors::navy);
    f.Label1.set_text(common::ui_text(ctx, 9610));
    f.set_caption(caption);
    ctx.app.show_modal(f);
}

}  // namespace setup
