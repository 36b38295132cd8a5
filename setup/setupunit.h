// The setup window (main window of the program), the search for existing
// installations, the single-instance guard and the program's main block.
#pragma once

#include "common/run_context.h"
#include "forms/forms.h"
#include "setup/setup_state.h"

namespace setup {

class Tsetupfrm : public forms::Form {
public:
    Tsetupfrm(common::RunContext& ctx, SetupState& st);

    forms::Label Label2{*this, "Label2"};
    forms::Label Label1{*this, "Label1"};
    forms::Label Label3{*this, "Label3"};
    forms::Label Label3a{*this, "Label3a"};
    forms::Label Label5{*this, "Label5"};  // the status line
    forms::Picture Image1{*this, "Image1"};
    forms::Edit Edit1{*this, "Edit1"};
    forms::Button k_ok{*this, "k_ok"};
    forms::Button k_esc{*this, "k_esc"};

    void FormActivate();
    void k_okClick();
    void k_escClick();

    common::RunContext& ctx() const { return ctx_; }
    SetupState& setup_state() const { return st_; }

private:
    common::RunContext& ctx_;
    SetupState& st_;
    bool activated_ = false;
};

// The caption of the setup window (also the end screen's).
base::String255 setup_caption();

// Fills found_drives / found_drive_count from drives C: to Z:.
void scan_for_installations(common::RunContext& ctx, SetupState& st);

// Takes the three guarded names in order; when one is taken already, shows
// its message and ends the process with exit code 0 (does not return then).
void single_instance_guard(common::RunContext& ctx, SetupState& st);
// Module finalisation: releases the last guard handle.
void finalize_setupunit(common::RunContext& ctx, SetupState& st);

// The whole program: guard, application title, setup window, event loop,
// finalisation. Returns the exit code of a normal end (0); the install run
// and the guard end the process through the system instead.
int run_setup_program(common::RunContext& ctx, SetupState& st);

}  // namespace setup
