// The help window (Thilfefrm) and `show_help`.
#pragma once

#include "common/run_context.h"
#include "forms/forms.h"

namespace common {

class Thilfefrm : public forms::Form {
public:
    explicit Thilfefrm(RunContext& ctx, forms::Form* owner = nullptr);

    forms::Picture Image1{*this, "Image1"};
    forms::StaticText StaticText1{*this, "StaticText1"};
    forms::Button button_ende{*this, "button_ende"};

    void FormActivate();
    void button_endeClick();

private:
    RunContext& ctx_;
};

// The ten lines of help number `help_number` (965 when it is 0; the value
// stays replaced), with the first 20 characters of help_insert, which is kept.
void show_help(RunContext& ctx);

}  // namespace common
