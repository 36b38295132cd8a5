// The drive chooser: shown when installations were found on several drives.
#pragma once

#include "common/run_context.h"
#include "forms/forms.h"
#include "setup/setup_state.h"

namespace setup {

class Tsetupzeiglwsfrm : public forms::Form {
public:
    Tsetupzeiglwsfrm(common::RunContext& ctx, SetupState& st, forms::Form* owner = nullptr);

    forms::Label Label1{*this, "Label1"};
    forms::Label Label3{*this, "Label3"};
    forms::RadioGroup RadioGroup1{*this, "RadioGroup1"};
    forms::Button button_ok{*this, "button_ok"};

    void FormActivate();
    void RadioGroup1Click();
    void button_okClick();

private:
    common::RunContext& ctx_;
    SetupState& st_;
    bool activated_ = false;
};

}  // namespace setup
