// The question window (Tfragefrm) and `ask`.
#pragma once

#include <cstdint>

#include "common/run_context.h"
#include "forms/forms.h"

namespace common {

class Tfragefrm : public forms::Form {
public:
    explicit Tfragefrm(RunContext& ctx, forms::Form* owner = nullptr);

    forms::Label Label1{*this, "Label1"};
    forms::Picture Image1{*this, "Image1"};
    forms::Button button_ja{*this, "button_ja"};
    forms::Button button_nein{*this, "button_nein"};
    forms::Button button_esc{*this, "button_esc"};
    forms::Button button_Hilfe{*this, "button_Hilfe"};

    void FormActivate();
    void button_jaClick();
    void button_neinClick();
    void button_escClick();
    void button_HilfeClick();
    void FormKeyDown(forms::KeyEvent& e);

private:
    RunContext& ctx_;
};

// Question F `number` + "?" (consumes question_insert). answer_yes is preset
// with default_yes; afterwards answer_yes 1/0 and answer_key 0 (answered) or
// 27 (cancelled). A window left any other way leaves both as they were.
void ask(RunContext& ctx, std::uint16_t number, std::uint16_t help, bool default_yes, bool allow_cancel);

}  // namespace common
