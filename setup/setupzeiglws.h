// The drive chooser: shown when installations were found on several drives.
#pragma once

#include "common/drive_chooser.h"
#include "setup/setup_state.h"

namespace setup {

class Tsetupzeiglwsfrm : public common::DriveChooserForm {
public:
    Tsetupzeiglwsfrm(common::RunContext& ctx, SetupState& st, forms::Form* owner = nullptr);

    void FormActivate();

private:
    SetupState& st_;
};

}  // namespace setup
