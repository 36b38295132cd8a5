// The drive chooser both programs show when their folder was found on several
// drives: a heading, a hint, the drive list and a close button that only a
// pick enables. Each program's window keeps its own class name and layout.
#pragma once

#include <cstdint>

#include "common/run_context.h"
#include "forms/forms.h"

namespace common {

class DriveChooserForm : public forms::Form {
public:
    // The places that differ between the two windows.
    struct Layout {
        int client_width;
        int label1_width;
        int label3_width;
        int radio_left;
        int button_left;
        int button_top;
    };

    forms::Label Label1{*this, "Label1"};
    forms::Label Label3{*this, "Label3"};
    forms::RadioGroup RadioGroup1{*this, "RadioGroup1"};
    forms::Button button_ok{*this, "button_ok"};

    void RadioGroup1Click();
    void button_okClick();

protected:
    // chosen: the program's own "picked drive" field, 0 while nothing is picked.
    DriveChooserForm(RunContext& ctx, const char* class_name, forms::Form* owner, std::uint8_t& chosen,
                     const Layout& layout);

    RunContext& ctx_;
    std::uint8_t& chosen_;
    bool activated_ = false;
};

}  // namespace common
