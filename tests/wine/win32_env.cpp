// The contract environment of the real Windows calls. The two drives are
// folders mapped to drive letters before the program starts (under Wine by
// scripts/wine-run from KORVELT_WINE_DRIVES, on Windows with subst); their
// letters come from KORVELT_CONTRACT_DRIVES, "MN" when unset. Each test
// starts with both roots emptied. What Windows cannot be told to do (a set
// free space, a drive without its medium, a set tick counter) answers false,
// so the tests that need it skip.
#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/cp1252.h"
#include "platform/win32/win32_system.h"
#include "tests/platform/contract/contract_fixture.h"
#include "tests/wine/win32_files.h"

namespace contract {
namespace {

using wine_support::beside_me;
using wine_support::clear_folder;

std::wstring root_of(char letter) { return std::wstring{static_cast<wchar_t>(letter), L':', L'\\'}; }

// Wine lists only the drives mapped before its services started; a drive
// mapped for this run is found by its root.
bool drive_exists(char letter) {
    if ((GetLogicalDrives() >> (letter - 'A')) & 1u) return true;
    const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', 0};
    return GetFileAttributesW(root) != INVALID_FILE_ATTRIBUTES;
}

// A helper program that holds something until its stdin is closed.
class HeldByChild : public Held {
public:
    HeldByChild(HANDLE process, HANDLE release) : process_(process), release_(release) {}
    ~HeldByChild() override {
        CloseHandle(release_);  // the child reads the end of its input and lets go
        if (WaitForSingleObject(process_, 60000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "holder did not end when released";
            TerminateProcess(process_, 3);
            WaitForSingleObject(process_, INFINITE);
        }
        CloseHandle(process_);
    }

private:
    HANDLE process_;
    HANDLE release_;
};

// Starts `program` with one argument and waits for its first line ("ready"
// once it holds). Null when the program cannot be started.
std::unique_ptr<Held> start_holder(const std::wstring& program, const std::wstring& argument, std::string& answer) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE in_read, in_write, out_read, out_write;
    if (!CreatePipe(&in_read, &in_write, &sa, 0)) return nullptr;
    if (!CreatePipe(&out_read, &out_write, &sa, 0)) {
        CloseHandle(in_read);
        CloseHandle(in_write);
        return nullptr;
    }
    // Only the child's ends are inherited, so a later child cannot keep this
    // one's input open.
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);

    std::wstring command = L"\"" + program + L"\" \"" + argument + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_read;
    si.hStdOutput = out_write;
    si.hStdError = out_write;
    PROCESS_INFORMATION pi{};
    const BOOL started =
        CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(in_read);
    CloseHandle(out_write);
    if (!started) {
        CloseHandle(in_write);
        CloseHandle(out_read);
        return nullptr;
    }
    CloseHandle(pi.hThread);

    answer.clear();
    char c;
    DWORD got = 0;
    while (ReadFile(out_read, &c, 1, &got, nullptr) && got == 1 && c != '\n') answer += c;
    CloseHandle(out_read);
    return std::make_unique<HeldByChild>(pi.hProcess, in_write);
}

class Win32Env : public ContractEnv {
public:
    Win32Env() {
        const char* letters = std::getenv("KORVELT_CONTRACT_DRIVES");
        std::string l = letters && std::strlen(letters) >= 2 ? letters : "MN";
        main_ = static_cast<char>(std::toupper(static_cast<unsigned char>(l[0])));
        other_ = static_cast<char>(std::toupper(static_cast<unsigned char>(l[1])));
        for (char d : {main_, other_}) {
            if (!drive_exists(d)) {
                ADD_FAILURE() << "drive " << d << ": is not mapped; run through scripts/wine-run with "
                              << "KORVELT_WINE_DRIVES, or subst it on Windows";
                continue;
            }
            clear_folder(root_of(d));
        }
        for (char d = 'Q'; d <= 'Y'; ++d)
            if (d != main_ && d != other_ && !drive_exists(d)) {
                missing_ = d;
                break;
            }
        SetCurrentDirectoryW(root_of(main_).c_str());
    }
    ~Win32Env() override {
        sys_.reset();  // closes what a test left open
        SetCurrentDirectoryW(root_of(main_).c_str());
    }

    platform::System& sys() override { return *sys_; }
    char main_drive() const override { return main_; }
    char other_drive() const override { return other_; }
    char missing_drive() const override { return missing_; }

    bool set_free_space(char, std::uint64_t) override { return false; }
    bool set_not_ready(char, bool) override { return false; }
    bool set_tick_count(std::uint32_t) override { return false; }

    bool set_attributes(const std::string& path, std::uint32_t bits) override {
        const DWORD kept = bits & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        const std::wstring p = platform::win32::wide_path(path);
        const DWORD now = GetFileAttributesW(p.c_str());
        if (now == INVALID_FILE_ATTRIBUTES) return false;
        // Folders keep their directory bit; files without bits are "normal".
        const DWORD others = now & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NORMAL);
        const DWORD want = kept | others;
        return SetFileAttributesW(p.c_str(), want ? want : FILE_ATTRIBUTE_NORMAL) != 0;
    }

    // Held by another program, so the answer is the one a viewer causes.
    std::unique_ptr<Held> hold_in_use(const std::string& path) override {
        wchar_t full[MAX_PATH];
        const DWORD n = GetFullPathNameW(platform::win32::wide_path(path).c_str(), MAX_PATH, full, nullptr);
        if (n == 0 || n >= MAX_PATH) {
            ADD_FAILURE() << "no full path for " << path;
            return nullptr;
        }
        std::string answer;
        auto held = start_holder(beside_me(L"hold-file.exe"), full, answer);
        if (!held) ADD_FAILURE() << "hold-file.exe did not start";
        else if (answer != "ready") ADD_FAILURE() << "hold-file.exe answered: " << answer;
        return held;
    }

    std::unique_ptr<Held> hold_mutex_in_other_process(const std::string& name) override {
        const std::u16string u16 = base::cp1252_to_utf16(name);
        std::string answer;
        auto held = start_holder(beside_me(L"hold-mutex.exe"), std::wstring(u16.begin(), u16.end()), answer);
        if (!held) ADD_FAILURE() << "hold-mutex.exe did not start";
        else if (answer != "ready") ADD_FAILURE() << "the second process could not take mutex " << name << ": " << answer;
        return held;
    }

private:
    std::unique_ptr<platform::win32::Win32System> sys_ = std::make_unique<platform::win32::Win32System>();
    char main_ = 'M';
    char other_ = 'N';
    char missing_ = 'Y';
};

}  // namespace

std::unique_ptr<ContractEnv> make_contract_env() { return std::make_unique<Win32Env>(); }

}  // namespace contract
