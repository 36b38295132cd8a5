/*
 * Shows the conversion notice and runs the whole conversion from its timer. The constructor lays
 * out the notice and starts a one-second timer. The first tick stops that timer and connects the
 * conversion's hooks to the run context's reports, message box and wait. It then runs the
 * conversion, keeps its outcome and stats for the owner to read, and closes the window.
 */
#include "data/umsetzrout.h"

#include "base/cp1252.h"
#include "common/dialogs.h"

namespace data {

Tumsetzroutfrm::Tumsetzroutfrm(common::RunContext& ctx, forms::Form* owner, std::string_view data_folder)
    : Form(ctx.app, "Tumsetzroutfrm", owner), ctx_(ctx), data_folder_(data_folder) {
    set_client_size(536, 348);
    set_color(forms::colors::navy);
    set_border_style(forms::BorderStyle::single_no_buttons);
    set_caption("");
    set_centered(true);
    Label1.set_bounds(96, 136, 322, 72);
    Label1.set_alignment(forms::Alignment::center);
    Label1.set_layout(forms::VAlignment::center);
    Label1.set_word_wrap(true);
    Label1.set_font_face("Arial", 21);
    Label1.set_font_color(forms::colors::yellow);
    Label1.set_font_style(false);
    Label1.set_caption(base::utf8_literal("KORVELT wird auf die aktuelle Version umgesetzt, bitte haben Sie Geduld."));
    Timer1.set_interval(1000);
    Timer1.set_enabled(true);
    Timer1.on_timer = [this] { Timer1Timer(); };
}

void Tumsetzroutfrm::Timer1Timer() {
    // The whole run happens in the first tick.
    Timer1.set_enabled(false);
    ConversionHooks hooks;
    hooks.report_file_stop = [this](std::int32_t place, std::uint16_t text, std::uint8_t kind, std::int32_t code) {
        common::report_file_stop(ctx_, place, text, kind, code);
    };
    hooks.check_io_failed = [this](std::int32_t place, std::int32_t code) { common::check_io(ctx_, place, code); };
    hooks.plain_message = [this](const base::String255& text) { ctx_.app.message_box(text.view()); };
    // The conversion uses this wait between attempts when a rename of the data file has to be
    // retried.
    hooks.wait = common::windows_alive_wait(ctx_);
    ParticipantConversion conversion(ctx_.system, ctx_.state, hooks, data_folder_);
    outcome_ = conversion.run();
    stats_ = conversion.stats();
    // The modal result is cancel whatever the outcome, so the owner learns how the run ended only
    // from outcome() and stats().
    set_modal_result(forms::mr::cancel);
    close();
}

}  // namespace data
