// SETUPCMD.EXE: the unattended installer, a console program beside
// SETUP.EXE on the medium. The install run of SETUP.EXE on this machine,
// with the headless screen; see setup/unattended/unattended.h.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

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

std::string now_text() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02u.%02u.%04u %02u:%02u:%02u", t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute,
                  t.wSecond);
    return buf;
}

// The folder of this program: the medium, whatever folder it was started from.
std::string own_folder() {
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    std::string p(path, n);
    const std::size_t slash = p.find_last_of('\\');
    if (slash == std::string::npos) return {};
    p.erase(slash);
    if (p.size() == 2 && p[1] == ':') p += '\\';
    return p;
}

std::string default_log() {
    char tmp[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(MAX_PATH, tmp);
    std::string folder = n > 0 && n < MAX_PATH ? std::string(tmp, n) : std::string("C:\\");
    if (folder.back() != '\\') folder += '\\';
    return folder + "SETUPCMD.LOG";
}

}  // namespace

int main(int argc, char** argv) {
    // The transcript is UTF-8.
    SetConsoleOutputCP(CP_UTF8);
    // Line ends as in the log file: the transcript is compared line by line.
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::string> args(argv + 1, argv + argc);
    setup::unattended::Environment env;
    env.windows_version = windows_version();
    env.now = now_text();
    env.default_log = default_log();
    env.medium_folder = own_folder();
    platform::win32::Win32System system;
    return setup::unattended::run(system, args, env);
}
