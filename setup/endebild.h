// The end screen: shown for two seconds by the closing of every install run.
#pragma once

#include "base/short_string.h"
#include "common/run_context.h"
#include "forms/forms.h"
#include "setup/setup_state.h"

namespace setup {

class Tendebildfrm : public forms::Form {
public:
    Tendebildfrm(common::RunContext& ctx, SetupState& st, forms::Form* owner = nullptr);

    forms::Label Label1{*this, "Label1"};
    forms::Label Label2{*this, "Label2"};
    forms::Label Label3{*this, "Label3"};
    forms::Picture Image1{*this, "Image1"};
    forms::Picture Image2{*this, "Image2"};
    forms::Picture Image3{*this, "Image3"};
    forms::Label Label7{*this, "Label7"};
    forms::Label Label9{*this, "Label9"};
    forms::Timer Timer1{*this, "Timer1"};

    void FormCreate();
    void Timer1Timer();

private:
    common::RunContext& ctx_;
    SetupState& st_;
};

// Creates the end screen, navy, with catalogue text T 9610 and the given
// caption (cut to 80), shows it modally until its timer closes it.
void show_end_screen(common::RunContext& ctx, SetupState& st, const base::ShortString<80>& caption);

}  // namespace setup
