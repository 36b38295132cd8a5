// Does what SETUP.EXE does first (enter_medium_folder) and prints the
// current directory it then has, as UTF-16 on its standard output.
#include <windows.h>

#include "setup/app/start_folder.h"

int main() {
    setup::app::enter_medium_folder();
    wchar_t dir[32768];
    const DWORD n = GetCurrentDirectoryW(32768, dir);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), dir, n * sizeof(wchar_t), &written, nullptr);
    return 0;
}
