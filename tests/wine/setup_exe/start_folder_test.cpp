// How SETUP.EXE finds its medium when Windows starts it in another folder
// (elevated from a network share's letter): the rule on paths as Windows
// answers them, and the real start of a program from a medium folder on a
// drive with another current directory.
#include "setup/app/start_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/wine/win32_files.h"

namespace {

std::string narrow(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) s += c < 128 ? static_cast<char>(c) : '?';
    return s;
}

TEST(MediumFolder, TheFolderOfAModulePathAsWindowsAnswersIt) {
    struct Case {
        std::wstring module, folder;
    };
    const Case cases[] = {
        {L"M:\\KORVELT-Medium Dezember 2026\\SETUP.EXE", L"M:\\KORVELT-Medium Dezember 2026"},
        {L"\\\\server\\share\\Medium\\SETUP.EXE", L"\\\\server\\share\\Medium"},
        {L"\\\\?\\UNC\\server\\share\\Medium\\SETUP.EXE", L"\\\\server\\share\\Medium"},
        {L"\\\\?\\M:\\tief\\SETUP.EXE", L"M:\\tief"},
        {L"M:\\SETUP.EXE", L"M:\\"},
        {L"SETUP.EXE", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(setup::app::module_folder(c.module), c.folder) << narrow(c.module);
}

TEST(MediumFolder, TheCurrentDirectoryWinsWhenItHoldsTheMedium) {
    const std::wstring module = L"\\\\server\\share\\Medium\\SETUP.EXE";
    struct Case {
        const char* what;
        std::set<std::wstring> media;
        std::wstring current, expected;
    };
    const Case cases[] = {
        {"started in its medium", {L"E:\\"}, L"E:\\", L"E:\\"},
        {"the medium is elsewhere than the program", {L"E:\\", L"\\\\server\\share\\Medium"}, L"E:\\", L"E:\\"},
        {"elevated: put into the system folder", {L"\\\\server\\share\\Medium"}, L"C:\\windows\\system32",
         L"\\\\server\\share\\Medium"},
        {"no medium anywhere: left alone", {}, L"C:\\windows\\system32", L"C:\\windows\\system32"},
    };
    for (const Case& c : cases) {
        const auto has = [&](const std::wstring& f) { return c.media.count(f) > 0; };
        EXPECT_EQ(setup::app::medium_folder(c.current, module, has), c.expected) << c.what;
    }
}

// The probe is started from a medium folder on M: (blanks, umlauts) with
// the system folder as its current directory, as Windows starts an elevated
// program whose letter it cannot see; it answers the directory it then has.
TEST(MediumFolder, AProgramStartedElsewhereMovesIntoItsMediumFolder) {
    wine_support::clear_folder(L"M:\\");
    const std::wstring medium = L"M:\\KORVELT-Medium Dezember 2026 f\u00FCr M\u00FCller";
    ASSERT_TRUE(CreateDirectoryW(medium.c_str(), nullptr));
    const std::wstring program = medium + L"\\SETUP.EXE";
    ASSERT_TRUE(CopyFileW(wine_support::beside_me(L"start-folder-probe.exe").c_str(), program.c_str(), FALSE));
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);

    const auto started_in = [&](const std::wstring& current) {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE out_read, out_write;
        if (!CreatePipe(&out_read, &out_write, &sa, 0)) return std::wstring(L"<no pipe>");
        SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = out_write;
        si.hStdError = out_write;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        PROCESS_INFORMATION pi{};
        std::wstring command = L"\"" + program + L"\"";
        const BOOL ok = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                       current.c_str(), &si, &pi);
        CloseHandle(out_write);
        std::wstring answer;
        if (ok) {
            wchar_t buf[512];
            DWORD got = 0;
            while (ReadFile(out_read, buf, sizeof buf, &got, nullptr) && got > 0) answer.append(buf, got / sizeof(wchar_t));
            WaitForSingleObject(pi.hProcess, 60000);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        } else {
            answer = L"<not started>";
        }
        CloseHandle(out_read);
        return answer;
    };
    const auto upper = [](std::wstring s) {
        CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
        return s;
    };

    // Without a package beside it the program stays where it was put.
    EXPECT_EQ(upper(started_in(system)), upper(system));

    HANDLE h = CreateFileW((medium + L"\\d_vaskD.000").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_EQ(upper(started_in(system)), upper(medium));

    // A current directory that holds a medium of its own is kept.
    ASSERT_TRUE(CreateDirectoryW(L"M:\\anderes", nullptr));
    h = CreateFileW(L"M:\\anderes\\d_vaskD.000", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_EQ(upper(started_in(L"M:\\anderes")), upper(L"M:\\anderes"));
    wine_support::clear_folder(L"M:\\");
}

}  // namespace
