// Shared by the holder programs: tell the starter that the thing is held,
// then keep it until the starter lets go.
//   stdout gets "ready" once held (and --ready FILE is created);
//   the hold ends when stdin ends, or, with --until FILE, when FILE appears.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace helpers {

struct HoldOptions {
    std::wstring target;
    std::wstring ready_file;
    std::wstring until_file;
};

inline bool parse(int argc, wchar_t** argv, HoldOptions& o) {
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        if (a == L"--ready" && i + 1 < argc) {
            o.ready_file = argv[++i];
        } else if (a == L"--until" && i + 1 < argc) {
            o.until_file = argv[++i];
        } else if (o.target.empty() && a.rfind(L"--", 0) != 0) {
            o.target = a;
        } else {
            return false;
        }
    }
    return !o.target.empty();
}

inline void announce(const HoldOptions& o) {
    if (!o.ready_file.empty()) {
        HANDLE h = CreateFileW(o.ready_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "ready\n", 6, &written, nullptr);
}

inline void wait_for_release(const HoldOptions& o) {
    if (!o.until_file.empty()) {
        while (GetFileAttributesW(o.until_file.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(20);
        return;
    }
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char buf[64];
    DWORD got = 0;
    while (ReadFile(in, buf, sizeof buf, &got, nullptr) && got > 0) {
    }
}

inline void complain(const char* what, DWORD code) {
    char line[160];
    const int n = std::snprintf(line, sizeof line, "%s: %lu\n", what, static_cast<unsigned long>(code));
    DWORD written = 0;
    if (n > 0) WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(n), &written, nullptr);
}

}  // namespace helpers
