// The restore window: rebuilds the application's data files from a backup
// set while a bar and a percentage follow the work. The install run calls
// open_backup_window when the master data file cannot be opened.
#pragma once

#include <cstdint>

#include "backup/restore_state.h"
#include "common/run_context.h"
#include "forms/forms.h"

namespace backup {

// The master data file and the name it is rebuilt under until every other
// file of the set is complete: an interrupted restore never leaves a
// master file that makes the next install run take the data for whole.
inline constexpr std::string_view master_file = "\\WKORVELTD\\SEM\\STAMM.DAT";
inline constexpr std::string_view master_file_pending = "\\WKORVELTD\\SEM\\STAMM.NEU";

class Tdatensicherfrm : public forms::Form {
public:
    Tdatensicherfrm(common::RunContext& ctx, RestoreState& st, forms::Form* owner = nullptr);

    forms::Label Label1{*this, "Label1"};
    forms::ProgressBar ProgressBar1{*this, "ProgressBar1"};
    forms::Label Label2{*this, "Label2"};
    forms::Timer Timer1{*this, "Timer1"};

    void FormCreate();
    void FormActivate();
    void Timer1Timer();

    // One more progress unit (final: the run is complete) on bar and label.
    void show_progress(bool final);

private:
    common::RunContext& ctx_;
    RestoreState& st_;
    bool activated_ = false;
    bool finished_ = false;
    int shown_percent_ = -1;
    std::uint32_t last_messages_ = 0;
};

// Title U title_number, drive of the backup sets; afterwards run_ok 1 when
// the data files were restored, 0 when cancelled or failed.
void open_backup_window(common::RunContext& ctx, std::uint16_t title_number, char drive_letter);

// The run itself, inside the window's first timer tick.
void restore_backup(common::RunContext& ctx, RestoreState& st, Tdatensicherfrm& window);

}  // namespace backup
