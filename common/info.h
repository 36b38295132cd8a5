// The information window (Tinfofrm) and the routines that show a message,
// an error or an information text in it.
#pragma once

#include <cstdint>

#include "base/short_string.h"
#include "common/run_context.h"
#include "forms/forms.h"

namespace common {

class Tinfofrm : public forms::Form {
public:
    explicit Tinfofrm(RunContext& ctx, forms::Form* owner = nullptr);

    forms::Picture Image1{*this, "Image1"};
    forms::Label Label1{*this, "Label1"};
    forms::Button button_ok{*this, "button_ok"};
    forms::Button button_esc{*this, "button_esc"};
    forms::Button button_Hilfe{*this, "button_Hilfe"};

    void FormActivate();
    void button_okClick();
    void button_escClick();
    void button_HilfeClick();
    void FormKeyDown(forms::KeyEvent& e);

private:
    RunContext& ctx_;
};

// A plain numbered-catalogue-free message: the first 40 characters of the
// title, the first 80 of the text; no cancel button; help only when help != 0.
void show_message(RunContext& ctx, const base::String255& title, const base::String255& text, std::uint16_t help);
// Error text E `number` (consumes error_insert) in red and bold.
void show_error(RunContext& ctx, std::uint16_t number, std::uint16_t help);
// Information text I `number` (consumes info_insert). answer_key: 13 OK, 27 cancelled.
void show_info(RunContext& ctx, std::uint16_t number, std::uint16_t help, bool allow_cancel);

// "caption  (number)": the caption of a numbered dialog; the help window
// uses one blank (`blanks` 1).
base::String255 numbered_caption(const base::String255& caption, std::int32_t number, int blanks = 2);

// The window the next dialog belongs to: the one the user works in now.
forms::Form* dialog_owner(RunContext& ctx);

// The dialogs' signal tone, waited with the window-keeping wait.
void dialog_signal(RunContext& ctx, bool brief);

}  // namespace common
