// How SETUP.EXE finds its medium when Windows starts it in another folder
// (elevated from a network share's letter): the rule on paths as Windows
// answers them, the user's record of persistent connections, and the real
// start of a program from a medium folder with another current directory.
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

// Z: is mapped for the user to \\server\share, as the user's record of
// persistent connections says; the elevated session does not see Z:.
TEST(MediumFolder, TheCurrentDirectoryWinsThenTheProgramsFolderThenItsShare) {
    const std::wstring unc = L"\\\\server\\share\\Medium\\SETUP.EXE";
    const std::wstring lettered = L"Z:\\Medium\\SETUP.EXE";
    const std::wstring system = L"C:\\windows\\system32";
    struct Case {
        const char* what;
        std::wstring module;
        std::set<std::wstring> media;
        std::wstring current, expected;
    };
    const Case cases[] = {
        {"started in its medium", unc, {L"E:\\"}, L"E:\\", L"E:\\"},
        {"the medium is elsewhere than the program", unc, {L"E:\\", L"\\\\server\\share\\Medium"}, L"E:\\",
         L"E:\\"},
        {"elevated by the share's path: put into the system folder", unc, {L"\\\\server\\share\\Medium"}, system,
         L"\\\\server\\share\\Medium"},
        {"a letter that is seen", lettered, {L"Z:\\Medium", L"\\\\server\\share\\Medium"}, system, L"Z:\\Medium"},
        {"a letter that is not seen: its share", lettered, {L"\\\\server\\share\\Medium"}, system,
         L"\\\\server\\share\\Medium"},
        {"the root of such a letter", L"Z:\\SETUP.EXE", {L"\\\\server\\share\\"}, system, L"\\\\server\\share\\"},
        {"a letter without a recorded share", L"Y:\\Medium\\SETUP.EXE", {L"\\\\server\\share\\Medium"}, system,
         system},
        {"no medium anywhere: left alone", unc, {}, system, system},
    };
    const auto share_of = [](wchar_t letter) { return letter == L'Z' ? std::wstring(L"\\\\server\\share\\") : std::wstring(); };
    for (const Case& c : cases) {
        const auto has = [&](const std::wstring& f) { return c.media.count(f) > 0; };
        EXPECT_EQ(setup::app::medium_folder(c.current, c.module, has, share_of), c.expected) << c.what;
    }
}

// The user's record of a persistent connection, read from the real
// registry: the medium of a letter the process cannot see is found there.
TEST(MediumFolder, APersistentConnectionNamesTheShareOfAnUnseenLetter) {
    wine_support::clear_folder(L"M:\\");
    ASSERT_TRUE(CreateDirectoryW(L"M:\\netz", nullptr));
    ASSERT_TRUE(CreateDirectoryW(L"M:\\netz\\Medium", nullptr));
    HANDLE h = CreateFileW(L"M:\\netz\\Medium\\d_vaskD.000", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);

    // A letter no drive uses, recorded as mapped to M:\netz.
    wchar_t letter = 0;
    for (wchar_t d = L'R'; d <= L'Y' && !letter; ++d) {
        const wchar_t root[] = {d, L':', L'\\', 0};
        if (GetFileAttributesW(root) == INVALID_FILE_ATTRIBUTES) letter = d;
    }
    ASSERT_NE(letter, 0);
    const std::wstring key = std::wstring(L"Network\\") + letter;
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    const std::wstring remote = L"M:\\netz";
    RegSetValueExW(k, L"RemotePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(remote.c_str()),
                   static_cast<DWORD>((remote.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);

    EXPECT_EQ(setup::app::persistent_share_of(letter), remote);
    const std::wstring module = std::wstring(1, letter) + L":\\Medium\\SETUP.EXE";
    EXPECT_EQ(setup::app::medium_folder(L"C:\\windows", module, setup::app::holds_package,
                                        setup::app::persistent_share_of),
              L"M:\\netz\\Medium");
    EXPECT_EQ(setup::app::persistent_share_of(L'Q' == letter ? L'P' : L'Q'), L"");

    RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
    EXPECT_EQ(setup::app::persistent_share_of(letter), L"");
    wine_support::clear_folder(L"M:\\");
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
