// Opens a window with a label and a button and lets its timer close it
// after 300 ms: shows that real windows come up and the modal loop, the
// timers and the window teardown work. Exit code 0 when all went as meant.
#include <windows.h>

#include "base/cp1252.h"
#include "forms/forms.h"
#include "forms/win32/win32_backend.h"

namespace {

struct Tsmokefrm : forms::Form {
    explicit Tsmokefrm(forms::Application& app) : Form(app, "Tsmokefrm") {
        set_caption(base::utf8_literal("Fenstertest äöü ß"));
        set_client_size(320, 120);
        set_border_style(forms::BorderStyle::single_no_buttons);
        Label1.set_bounds(16, 16, 288, 40);
        Label1.set_text(base::utf8_literal("Dieses Fenster schließt sich gleich."));
        Label1.set_font_face("Arial", 15);
        Label1.set_word_wrap(true);
        Image1.set_bounds(260, 60, 48, 48);
        Image1.set_image({forms::ImageKind::emblem, "VS", forms::colors::yellow, forms::colors::navy});
        Image1.set_scaling(forms::Scaling::proportional);
        button_ok.set_bounds(16, 72, 113, 33);
        button_ok.set_kind(forms::ButtonKind::ok);
        button_ok.set_caption("&OK");
        Timer1.set_interval(300);
        Timer1.on_timer = [this] {
            Timer1.set_enabled(false);
            ticked = true;
            set_modal_result(forms::mr::cancel);
        };
    }
    forms::Label Label1{*this, "Label1"};
    forms::Picture Image1{*this, "Image1"};
    forms::Button button_ok{*this, "button_ok"};
    forms::Timer Timer1{*this, "Timer1"};
    bool ticked = false;
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    forms::win32::Win32Backend backend;
    forms::Application app(backend);
    app.set_title("KORVELT-Setup");
    std::uint32_t start = app.tick_count();
    forms::ModalResult r;
    bool ticked;
    {
        Tsmokefrm f(app);
        r = app.show_modal(f);
        ticked = f.ticked;
    }
    std::uint32_t took = app.tick_count() - start;
    // Closed by its timer (cancel), not by a key, and not before its time.
    return (r == forms::mr::cancel && ticked && took >= 250) ? 0 : 1;
}
