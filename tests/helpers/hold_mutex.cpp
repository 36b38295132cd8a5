// hold-mutex NAME [--ready FILE] [--until FILE]
// Takes the named mutex with initial ownership and keeps it, as a running
// program of that name would. Exit 0 after holding it; 1 when the name was
// taken already ("exists" on stdout); 2 on wrong use or a failed creation.
#include "tests/helpers/hold_common.h"

int wmain(int argc, wchar_t** argv) {
    helpers::HoldOptions o;
    if (!helpers::parse(argc, argv, o)) {
        helpers::complain("usage: hold-mutex NAME [--ready FILE] [--until FILE]", 2);
        return 2;
    }
    HANDLE m = CreateMutexW(nullptr, TRUE, o.target.c_str());
    const DWORD e = GetLastError();
    if (!m) {
        helpers::complain("CreateMutexW failed", e);
        return 2;
    }
    if (e == ERROR_ALREADY_EXISTS) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "exists\n", 7, &written, nullptr);
        CloseHandle(m);
        return 1;
    }
    helpers::announce(o);
    helpers::wait_for_release(o);
    ReleaseMutex(m);
    CloseHandle(m);
    return 0;
}
