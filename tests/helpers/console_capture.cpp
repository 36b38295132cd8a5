// console-capture PROGRAM [ARGS...]
// Runs PROGRAM with its standard output and standard error on a console of
// its own whose output code page is 850 (a German console), then writes what
// the console's screen shows, as UTF-8, one line per row without trailing
// blanks, to this program's standard output. Its exit code is PROGRAM's.
// So a test reads back what a user at a Windows console would read: a
// program that sends UTF-8 bytes to the console shows them garbled here.
#include <windows.h>

#include <string>

namespace {

void write_utf8(HANDLE to, const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
    DWORD done = 0;
    WriteFile(to, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
}

std::wstring quoted(const std::wstring& a) {
    if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) return a;
    std::wstring q = L"\"";
    for (wchar_t c : a) q += c == L'"' ? std::wstring(L"\\\"") : std::wstring(1, c);
    return q + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const HANDLE report = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE problems = GetStdHandle(STD_ERROR_HANDLE);
    if (argc < 2) {
        write_utf8(problems, L"usage: console-capture PROGRAM [ARGS...]\n");
        return 2;
    }
    FreeConsole();
    if (!AllocConsole()) {
        write_utf8(problems, L"console-capture: no console (" + std::to_wstring(GetLastError()) + L")\n");
        return 3;
    }
    SetConsoleOutputCP(850);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                      OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE) {
        write_utf8(problems, L"console-capture: no CONOUT$ (" + std::to_wstring(GetLastError()) + L")\n");
        return 3;
    }
    // A wide buffer, so that no line of the program wraps.
    SetConsoleScreenBufferSize(screen, COORD{400, 300});

    std::wstring command;
    for (int i = 1; i < argc; ++i) command += (i > 1 ? L" " : L"") + quoted(argv[i]);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = screen;
    si.hStdError = screen;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        write_utf8(problems, L"console-capture: cannot start " + command + L" (" + std::to_wstring(GetLastError()) + L")\n");
        return 3;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen, &info);
    std::wstring shown;
    for (SHORT row = 0; row <= info.dwCursorPosition.Y && row < info.dwSize.Y; ++row) {
        std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, line.data(), static_cast<DWORD>(line.size()), COORD{0, row}, &read);
        line.resize(read);
        while (!line.empty() && line.back() == L' ') line.pop_back();
        shown += line + L"\n";
    }
    write_utf8(report, shown);
    return static_cast<int>(code);
}
