// SETUP.EXE: the setup program on the real Windows machine and screen.
#include <windows.h>

#include "common/run_context.h"
#include "forms/forms.h"
#include "forms/win32/win32_backend.h"
#include "platform/win32/win32_system.h"
#include "setup/app/start_folder.h"
#include "setup/setup_state.h"
#include "setup/setupunit.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Started elevated from a share's letter, the process may not be in its
    // medium's folder: see start_folder.h.
    setup::app::enter_medium_folder();
    platform::win32::Win32System system;
    forms::win32::Win32Backend backend;
    forms::Application app(backend);
    common::RunContext ctx(system, app);
    setup::SetupState st;
    return setup::run_setup_program(ctx, st);
}
