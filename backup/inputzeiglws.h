// The backup drive chooser: shown when the backup folder was found on
// several drives. Its only way out is the button a pick enables.
#pragma once

#include "backup/restore_state.h"
#include "common/run_context.h"
#include "forms/forms.h"

namespace backup {

class Tinputzeiglwsfrm : public forms::Form {
public:
    Tinputzeiglwsfrm(common::RunContext& ctx, RestoreState& st, forms::Form* owner = nullptr);

    forms::Label Label1{*this, "Label1"};
    forms::Label Label3{*this, "Label3"};
    forms::RadioGroup RadioGroup1{*this, "RadioGroup1"};
    forms::Button button_ok{*this, "button_ok"};

    void FormActivate();
    void RadioGroup1Click();
    void button_okClick();

private:
    common::RunContext& ctx_;
    RestoreState& st_;
    bool activated_ = false;
};

}  // namespace backup
