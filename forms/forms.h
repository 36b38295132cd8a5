// The window model of the program, one header for window classes.
//
// A window class derives from Form, declares its controls as members (they
// register with the form in declaration order) and sets the design values
// and handlers in its constructor:
//
//     class Tinfofrm : public forms::Form {
//     public:
//         explicit Tinfofrm(forms::Application& app, forms::Form* owner = nullptr)
//             : Form(app, "Tinfofrm", owner) {
//             set_client_size(588, 145);
//             set_border_style(forms::BorderStyle::single_no_buttons);
//             set_font_face("MS Sans Serif", 11);
//             set_key_preview(true);
//             Label1.set_bounds(56, 16, 513, 57);
//             Label1.set_font_face("Arial", 15);
//             Label1.set_layout(forms::VAlignment::center);
//             Label1.set_word_wrap(true);
//             button_ok.set_bounds(56, 96, 113, 33);
//             button_ok.set_kind(forms::ButtonKind::ok);   // default role, modal result ok
//             button_ok.set_caption("&OK");
//             button_ok.set_tab_order(0);
//             button_ok.on_click = [this] { button_okClick(); };
//             on_activate = [this] { FormActivate(); };
//             on_key_down = [this](forms::KeyEvent& e) { FormKeyDown(e); };
//             on_key_up = on_key_down;                     // also for key-up
//             // A FormCreate handler is simply called here, at the end.
//         }
//         forms::Picture Image1{*this, "Image1"};
//         forms::Label Label1{*this, "Label1"};
//         forms::Button button_ok{*this, "button_ok"};
//
//         void button_okClick() { /* answer_key = 13; the ok kind closes */ }
//         void FormActivate() { /* runs on every activation */ }
//         void FormKeyDown(forms::KeyEvent& e) {
//             if (e.key == forms::vk::f1 && !e.up) { /* help */ e.key = 0; }
//         }
//     };
//
//     // A routine shows it modally and reads the result:
//     Tinfofrm f(app);
//     f.Label1.set_text(text);                  // code page 1252
//     forms::ModalResult r = app.show_modal(f); // forms::mr::ok, mr::cancel, ...
//
// Texts are code page 1252 bytes (std::string_view, std::string or a
// base::ShortString); a UTF-8 source literal with umlauts goes through
// base::utf8_literal first. Timers are controls too:
//     forms::Timer Timer1{*this, "Timer1"};  // Timer1.set_interval(10); Timer1.on_timer = ...
// The application comes from a backend: forms/headless/headless.h (tests,
// simulation) or forms/win32/win32_backend.h (Windows).
#pragma once

#include "forms/application.h"
#include "forms/canvas.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "forms/picture.h"
#include "forms/types.h"
