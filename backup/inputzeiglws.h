// The backup drive chooser: shown when the backup folder was found on
// several drives. Its only way out is the button a pick enables.
#pragma once

#include "backup/restore_state.h"
#include "common/drive_chooser.h"

namespace backup {

class Tinputzeiglwsfrm : public common::DriveChooserForm {
public:
    Tinputzeiglwsfrm(common::RunContext& ctx, RestoreState& st, forms::Form* owner = nullptr);

    void FormActivate();

private:
    RestoreState& st_;
};

}  // namespace backup
