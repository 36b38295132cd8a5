// korvelt-windows.exe: names the windows of a running KORVELT program by
// their form class (Tsetupfrm, Tumsetzroutfrm, ...; "MessageBox" for a
// plain message window), for scripts/demo and support on a real screen.
// One line per window: X11 window id under Wine (0 on Windows), class,
// title (UTF-8), separated by tabs.
//   korvelt-windows.exe                 the windows open now
//   korvelt-windows.exe --watch NAME    waits up to a minute for the program
//                                       that holds the mutex NAME, then names
//                                       each window once as it appears, until
//                                       the program has ended
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

struct Window {
    HWND hwnd;
    unsigned long long x11;
    std::string cls, title;
};

BOOL CALLBACK collect(HWND h, LPARAM lp) {
    auto* out = reinterpret_cast<std::vector<Window>*>(lp);
    if (!IsWindowVisible(h)) return TRUE;
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    std::string name;
    if (wcscmp(cls, L"KorveltForm") == 0) {
        const auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(GetPropW(h, L"KorveltFormClass")));
        wchar_t buf[64] = {};
        name = atom && GlobalGetAtomNameW(atom, buf, 64) ? utf8(buf) : "KorveltForm";
    } else if (wcscmp(cls, L"#32770") == 0) {
        name = "MessageBox";
    } else {
        return TRUE;
    }
    wchar_t title[256] = {};
    GetWindowTextW(h, title, 256);
    const auto x11 = reinterpret_cast<ULONG_PTR>(GetPropA(h, "__wine_x11_whole_window"));
    out->push_back({h, x11, name, utf8(title)});
    return TRUE;
}

std::vector<Window> windows() {
    std::vector<Window> out;
    EnumWindows(collect, reinterpret_cast<LPARAM>(&out));
    return out;
}

void print(const Window& w) {
    std::printf("%llu\t%s\t%s\n", w.x11, w.cls.c_str(), w.title.c_str());
    std::fflush(stdout);
}

bool running(const wchar_t* mutex) {
    HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, mutex);
    if (!h) return false;
    CloseHandle(h);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Plain line feeds: the demo reads the lines with awk.
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc == 1) {
        for (const auto& w : windows()) print(w);
        return 0;
    }
    if (argc != 3 || wcscmp(argv[1], L"--watch") != 0) {
        std::fputs("Aufruf: korvelt-windows.exe [--watch MUTEXNAME]\n", stderr);
        return 2;
    }
    const wchar_t* mutex = argv[2];
    for (int i = 0; i < 1200 && !running(mutex); ++i) Sleep(50);
    std::set<std::pair<HWND, std::string>> titled;
    while (running(mutex)) {
        for (const auto& w : windows()) {
            // A window seen again under a new title is named again.
            if (titled.insert({w.hwnd, w.title}).second) print(w);
        }
        Sleep(30);
    }
    return 0;
}
