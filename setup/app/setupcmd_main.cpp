// SETUPCMD.EXE: the unattended installer, a console program beside
// SETUP.EXE on the medium. The install run of SETUP.EXE on this machine,
// with the headless screen; see setup/unattended/unattended.h.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "platform/win32/win32_system.h"
#include "setup/unattended/unattended.h"

namespace {

// The version Windows reports of itself (RtlGetVersion, which does not
// depend on the program's manifest as GetVersionEx does).
std::string windows_version() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto fn = ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                    : nullptr;
    if (!fn || fn(&info) != 0) return "unbekannt";
    std::string v = std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
                    std::to_string(info.dwBuildNumber);
    if (HMODULE wine = GetModuleHandleW(L"ntdll.dll"); wine && GetProcAddress(wine, "wine_get_version")) v += " (Wine)";
    return v;
}

std::string utf8_of(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring wide_of(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string env_var(const wchar_t* name) {
    wchar_t buf[512] = {};
    const DWORD n = GetEnvironmentVariableW(name, buf, 512);
    return n > 0 && n < 512 ? utf8_of(std::wstring(buf, n)) : std::string("unbekannt");
}

std::string computer_name() {
    wchar_t buf[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(buf, &n) ? utf8_of(std::wstring(buf, n)) : env_var(L"COMPUTERNAME");
}

// The folder of this program (the medium, whatever folder it was started
// from), by its wide name: a folder whose name holds letters outside the
// ANSI code page is still found.
std::wstring own_folder() {
    std::vector<wchar_t> buf(32768);
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0 || n >= buf.size()) return {};
    std::wstring p(buf.data(), n);
    if (p.rfind(L"\\\\?\\UNC\\", 0) == 0) p = L"\\\\" + p.substr(8);
    else if (p.rfind(L"\\\\?\\", 0) == 0) p = p.substr(4);
    const std::size_t slash = p.find_last_of(L'\\');
    if (slash == std::wstring::npos) return {};
    p.erase(slash);
    if (p.size() == 2 && p[1] == L':') p += L'\\';
    return p;
}

// %TEMP%\SETUPCMD-YYYYMMDD-HHMMSS.LOG, by the wide name of the folder.
std::string default_log(const SYSTEMTIME& t) {
    std::vector<wchar_t> tmp(32768);
    const DWORD n = GetTempPathW(static_cast<DWORD>(tmp.size()), tmp.data());
    std::wstring folder = n > 0 && n < tmp.size() ? std::wstring(tmp.data(), n) : std::wstring(L"C:\\");
    if (folder.back() != L'\\') folder += L'\\';
    char name[48];
    std::snprintf(name, sizeof name, "SETUPCMD-%04u%02u%02u-%02u%02u%02u.LOG", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return utf8_of(folder) + name;
}

std::string now_text(const SYSTEMTIME& t) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02u.%02u.%04u %02u:%02u:%02u", t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute,
                  t.wSecond);
    return buf;
}

}  // namespace

int main() {
    // The transcript is UTF-8.
    SetConsoleOutputCP(CP_UTF8);
    // Line ends as in the log file (CRLF, written by the run itself).
    _setmode(_fileno(stdout), _O_BINARY);
    // The arguments by their wide form: paths with letters outside the ANSI
    // code page reach the program whole; inside it they are UTF-8.
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 1; argv && i < argc; ++i) args.push_back(utf8_of(argv[i]));
    if (argv) LocalFree(argv);

    setup::unattended::Environment env;
    SYSTEMTIME t;
    GetLocalTime(&t);
    env.windows_version = windows_version();
    env.now = now_text(t);
    env.computer = computer_name();
    env.user = env_var(L"USERNAME");
    env.command_line = utf8_of(GetCommandLineW());
    env.default_log = default_log(t);
    env.open_file = [](const std::string& path, const char* mode) {
        return _wfopen(wide_of(path).c_str(), wide_of(mode).c_str());
    };
    const std::wstring medium = own_folder();
    std::string medium_cp1252;
    if (!medium.empty()) {
        if (base::utf16_to_cp1252(std::u16string(medium.begin(), medium.end()), medium_cp1252))
            env.medium_folder = medium_cp1252;
        else
            env.medium_unusable = utf8_of(medium);
    }
    platform::win32::Win32System system;
    return setup::unattended::run(system, args, env);
}
