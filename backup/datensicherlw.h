// The backup drive dialog: names the drive of the backup sets. Before it
// waits for input it looks on C: to Z: for the backup folder and fills in
// the drive, or lets the user pick one when several have it.
#pragma once

#include "backup/restore_state.h"
#include "common/run_context.h"
#include "forms/forms.h"

namespace backup {

class Tdatensicherlwfrm : public forms::Form {
public:
    Tdatensicherlwfrm(common::RunContext& ctx, RestoreState& st, forms::Form* owner = nullptr);

    forms::Label Label1{*this, "Label1"};
    forms::Edit Edit1{*this, "Edit1"};
    forms::Button ok{*this, "ok"};
    forms::Button abbrechen{*this, "abbrechen"};

    void FormCreate();
    void FormActivate();
    void okClick();
    void abbrechenClick();

private:
    common::RunContext& ctx_;
    RestoreState& st_;
    bool scanned_ = false;
};

// Looks on C: to Z: for the backup folder (any case; hidden or system
// folders are not found); keeps the first 10 drives in backup_drives.
void scan_backup_drives(common::RunContext& ctx, RestoreState& st);

// Shows the drive dialog; answer_key 27 when cancelled, else 0 with the
// new backup_drive_letter.
void choose_backup_drive(common::RunContext& ctx, RestoreState& st);

}  // namespace backup
