// hold-file PATH [--ready FILE] [--until FILE]
// Opens an existing file for reading and writing without sharing, as a
// viewer or editor that keeps it would: other opens answer "in use" (32).
// Exit 0 after holding it; 2 on wrong use or when it cannot be opened.
#include "tests/helpers/hold_common.h"

int wmain(int argc, wchar_t** argv) {
    helpers::HoldOptions o;
    if (!helpers::parse(argc, argv, o)) {
        helpers::complain("usage: hold-file PATH [--ready FILE] [--until FILE]", 2);
        return 2;
    }
    HANDLE h = CreateFileW(o.target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        helpers::complain("CreateFileW failed", GetLastError());
        return 2;
    }
    helpers::announce(o);
    helpers::wait_for_release(o);
    CloseHandle(h);
    return 0;
}
