// wait-ready (--title PREFIX | --untitled) [--timeout SECONDS]
// Waits until the window a test is about to type into takes keys: it is the
// desktop's foreground window (where Wine sends the keyboard), visible and
// enabled, its title starts with PREFIX (or, --untitled, it has no title and
// an owner: a chooser), the keyboard focus is on it or one of its controls,
// and its thread is back in its message loop (it answers a message). A
// window merely shown on the screen may still be starting up, or may be the
// one below a modal window that is just going away; a key sent then reaches
// whatever holds the keyboard at that moment.
// Exit 0 when ready (its handle on stdout); 1 after the timeout (default 60
// seconds), naming the foreground window it saw last; 2 on wrong use.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::wstring title_of(HWND w) {
    wchar_t buf[512] = {};
    GetWindowTextW(w, buf, 512);
    return buf;
}

bool takes_keys(HWND w, const std::wstring& prefix, bool untitled) {
    if (!w || !IsWindowVisible(w) || !IsWindowEnabled(w)) return false;
    const std::wstring title = title_of(w);
    if (untitled ? (!title.empty() || !GetWindow(w, GW_OWNER)) : title.compare(0, prefix.size(), prefix) != 0)
        return false;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &info)) return false;
    if (info.hwndActive != w || !info.hwndFocus || (info.hwndFocus != w && !IsChild(w, info.hwndFocus))) return false;
    // Answered only from the thread's message loop, not while it is busy.
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, 2000, &answer) != 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring prefix;
    bool untitled = false, titled = false;
    double timeout = 60;
    for (int i = 1; i < argc; ++i) {
        if (!std::wcscmp(argv[i], L"--title") && i + 1 < argc) {
            prefix = argv[++i];
            titled = true;
        } else if (!std::wcscmp(argv[i], L"--untitled")) {
            untitled = true;
        } else if (!std::wcscmp(argv[i], L"--timeout") && i + 1 < argc) {
            timeout = std::wcstod(argv[++i], nullptr);
        } else {
            titled = untitled = true;  // wrong use
            break;
        }
    }
    if (titled == untitled) {
        std::fputs("usage: wait-ready (--title PREFIX | --untitled) [--timeout SECONDS]\n", stderr);
        return 2;
    }
    // Ready twice in a row, a tenth of a second apart: not a state in passing.
    const DWORD start = GetTickCount();
    HWND seen = nullptr;
    int in_a_row = 0;
    while (GetTickCount() - start < static_cast<DWORD>(timeout * 1000)) {
        HWND w = GetForegroundWindow();
        if (takes_keys(w, prefix, untitled)) {
            in_a_row = w == seen ? in_a_row + 1 : 1;
            if (in_a_row >= 2) {
                std::printf("%p\n", static_cast<void*>(w));
                return 0;
            }
        } else {
            in_a_row = 0;
        }
        seen = w;
        Sleep(100);
    }
    HWND w = GetForegroundWindow();
    std::fprintf(stderr, "wait-ready: the foreground window is %p \"%ls\", not the one asked for\n",
                 static_cast<void*>(w), w ? title_of(w).c_str() : L"");
    return 1;
}
