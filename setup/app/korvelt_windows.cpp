// korvelt-windows.exe: names the windows of a running KORVELT program by
// their form class (Tsetupfrm, Tumsetzroutfrm, ...; "MessageBox" for a
// plain message window), and waits for one of them, for scripts/demo, the
// screen tests and support on a real screen. Windows of the same caption
// (the setup window and the end screen; the restore window and its table
// view) are told apart by their class and, once seen, by their handle.
//
// One line per window: X11 window id under Wine (0 on Windows), class,
// title (UTF-8), window handle (0x...), separated by tabs.
//   korvelt-windows.exe                 the windows open now
//   korvelt-windows.exe --watch NAME    waits up to a minute for the program
//                                       that holds the mutex NAME, then names
//                                       each window once as it appears (again
//                                       under a new title), until the program
//                                       has ended
//   korvelt-windows.exe --wait WHICH [--keys] [--except H,H...] [--timeout S]
//       WHICH: --class NAME [--title PREFIX] | --hwnd H
//       waits until such a window is on the screen (with --keys: until it
//       takes keys) and names it; exit 1 after the timeout (default 60 s),
//       naming the foreground window seen last
// Exit 2 on wrong use.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::string utf8(const wchar_t* w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

// Under Wine every shown top-level window gets an X window of its own, a
// moment after it is created; scripts act on that id, so a window is named
// only once it has one. On Windows there is none.
bool under_wine() {
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

struct Window {
    HWND hwnd;
    unsigned long long x11;
    std::string cls;
    std::wstring title;
};

// The form class of a window of ours, "MessageBox" for a message window,
// "" for anything else.
std::string form_class(HWND h) {
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    if (wcscmp(cls, L"KorveltForm") == 0) {
        const auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(GetPropW(h, L"KorveltFormClass")));
        wchar_t buf[64] = {};
        return atom && GlobalGetAtomNameW(atom, buf, 64) ? utf8(buf) : "KorveltForm";
    }
    if (wcscmp(cls, L"#32770") == 0) return "MessageBox";
    return "";
}

std::wstring title_of(HWND h) {
    wchar_t buf[512] = {};
    GetWindowTextW(h, buf, 512);
    return buf;
}

Window describe(HWND h) {
    return {h, reinterpret_cast<ULONG_PTR>(GetPropA(h, "__wine_x11_whole_window")), form_class(h), title_of(h)};
}

bool on_screen(const Window& w) { return IsWindowVisible(w.hwnd) && (!under_wine() || w.x11 != 0); }

BOOL CALLBACK collect(HWND h, LPARAM lp) {
    auto* out = reinterpret_cast<std::vector<Window>*>(lp);
    if (!IsWindowVisible(h) || form_class(h).empty()) return TRUE;
    out->push_back(describe(h));
    return TRUE;
}

std::vector<Window> windows() {
    std::vector<Window> out;
    EnumWindows(collect, reinterpret_cast<LPARAM>(&out));
    return out;
}

void print(const Window& w) {
    std::printf("%llu\t%s\t%s\t0x%llx\n", w.x11, w.cls.c_str(), utf8(w.title.c_str()).c_str(),
                static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(w.hwnd)));
    std::fflush(stdout);
}

bool running(const wchar_t* mutex) {
    HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, mutex);
    if (!h) return false;
    CloseHandle(h);
    return true;
}

// Every window of the program's own forms with an X window of its own, shown
// or not: each form is created to be shown at once, and one that closes
// again as soon as it is shown (after a stopped installation every window
// does) may be seen only in the moment before it goes.
BOOL CALLBACK collect_all(HWND h, LPARAM lp) {
    auto* out = reinterpret_cast<std::vector<Window>*>(lp);
    const std::string cls = form_class(h);
    if (cls.empty()) return TRUE;
    Window w = describe(h);
    const bool shown_once = cls != "MessageBox" && (!under_wine() || w.x11 != 0);
    if (IsWindowVisible(h) ? on_screen(w) : shown_once) out->push_back(std::move(w));
    return TRUE;
}

int watch(const wchar_t* mutex) {
    for (int i = 0; i < 12000 && !running(mutex); ++i) Sleep(5);
    std::set<std::tuple<HWND, std::wstring>> named;
    std::vector<Window> all;
    // Often, and cheaply: a window that closes at once lives a moment only.
    while (running(mutex)) {
        all.clear();
        EnumWindows(collect_all, reinterpret_cast<LPARAM>(&all));
        for (const auto& w : all) {
            // A window seen again under a new title is named again.
            if (named.insert({w.hwnd, w.title}).second) print(w);
        }
        Sleep(2);
    }
    return 0;
}

HWND parse_hwnd(const wchar_t* s) {
    return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(std::wcstoull(s, nullptr, 0)));
}

struct Wanted {
    std::string cls;
    std::wstring title_prefix;
    HWND hwnd = nullptr;
    std::set<HWND> except;
    bool keys = false;

    bool matches(const Window& w) const {
        if (hwnd) return w.hwnd == hwnd;
        if (except.count(w.hwnd) || w.cls != cls) return false;
        return w.title.compare(0, title_prefix.size(), title_prefix) == 0;
    }
};

// Takes keys: the desktop's foreground window (where Wine sends the
// keyboard), enabled, the keyboard focus on it or one of its controls, and
// its thread back in its message loop. A window merely shown may still be
// starting up, or be the one below a modal window that is just going away;
// a key sent then reaches whatever holds the keyboard at that moment.
bool takes_keys(HWND w) {
    if (!w || w != GetForegroundWindow() || !IsWindowEnabled(w)) return false;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &info)) return false;
    if (info.hwndActive != w || !info.hwndFocus || (info.hwndFocus != w && !IsChild(w, info.hwndFocus))) return false;
    // Answered only from the thread's message loop, not while it is busy.
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, 2000, &answer) != 0;
}

const Window* find(const std::vector<Window>& all, const Wanted& want) {
    for (const auto& w : all)
        if (want.matches(w) && on_screen(w) && (!want.keys || takes_keys(w.hwnd))) return &w;
    return nullptr;
}

int wait(const Wanted& want, double timeout) {
    // Twice in a row, a tenth of a second apart: not a state in passing.
    const DWORD start = GetTickCount();
    HWND seen = nullptr;
    while (GetTickCount() - start < static_cast<DWORD>(timeout * 1000)) {
        std::vector<Window> all = want.hwnd ? std::vector<Window>{} : windows();
        if (want.hwnd && IsWindow(want.hwnd)) all.push_back(describe(want.hwnd));
        const Window* w = find(all, want);
        if (w && w->hwnd == seen) {
            print(*w);
            return 0;
        }
        seen = w ? w->hwnd : nullptr;
        Sleep(100);
    }
    HWND f = GetForegroundWindow();
    std::fprintf(stderr, "korvelt-windows: the window asked for did not %s; the foreground window is %p %s \"%s\"\n",
                 want.keys ? "take keys" : "show", static_cast<void*>(f), f ? form_class(f).c_str() : "",
                 f ? utf8(title_of(f).c_str()).c_str() : "");
    return 1;
}

int usage() {
    std::fputs(
        "Aufruf: korvelt-windows.exe [--watch MUTEXNAME]\n"
        "        korvelt-windows.exe --wait (--class KLASSE [--title ANFANG] | --hwnd H) [--keys]\n"
        "                            [--except H,H...] [--timeout SEKUNDEN]\n",
        stderr);
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Plain line feeds: scripts read the lines with awk and read.
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc == 1) {
        for (const auto& w : windows())
            if (on_screen(w)) print(w);
        return 0;
    }
    if (argc == 3 && wcscmp(argv[1], L"--watch") == 0) return watch(argv[2]);
    if (wcscmp(argv[1], L"--wait") != 0) return usage();
    Wanted want;
    double timeout = 60;
    for (int i = 2; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (!wcscmp(argv[i], L"--class") && has_value) {
            want.cls = utf8(argv[++i]);
        } else if (!wcscmp(argv[i], L"--title") && has_value) {
            want.title_prefix = argv[++i];
        } else if (!wcscmp(argv[i], L"--hwnd") && has_value) {
            want.hwnd = parse_hwnd(argv[++i]);
            if (!want.hwnd) return usage();
        } else if (!wcscmp(argv[i], L"--except") && has_value) {
            for (const wchar_t* p = argv[++i]; *p;) {
                wchar_t* end = nullptr;
                want.except.insert(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(std::wcstoull(p, &end, 0))));
                if (end == p) return usage();
                p = *end == L',' ? end + 1 : end;
            }
        } else if (!wcscmp(argv[i], L"--keys")) {
            want.keys = true;
        } else if (!wcscmp(argv[i], L"--timeout") && has_value) {
            timeout = std::wcstod(argv[++i], nullptr);
        } else {
            return usage();
        }
    }
    // A window is asked for by its class or its handle, never by its caption alone.
    if (want.cls.empty() == (want.hwnd == nullptr)) return usage();
    return wait(want, timeout);
}
