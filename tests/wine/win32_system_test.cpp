// What the Windows backend adds to the contract: texts cross to the W calls
// as code page 1252 whatever the machine's ANSI code page, and path spelling
// is made plain before the call.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/cp1252.h"
#include "common/copy_file.h"
#include "platform/win32/win32_system.h"

namespace {

using platform::win32::wide_path;
namespace code = platform::code;

TEST(WidePath, SpellingIsMadePlain) {
    struct Case {
        std::string path;
        std::wstring expected;
    };
    const Case cases[] = {
        {"C:\\\\WSICH-KORVELTD", L"C:\\WSICH-KORVELTD"},
        {"C:\\A\\\\\\B\\", L"C:\\A\\B\\"},
        {"\\WKORVELTD\\\\SEM", L"\\WKORVELTD\\SEM"},
        {"\\\\server\\share", L"\\\\server\\share"},  // a network name keeps its pair
        {"/A/./B/x.txt", L"\\A\\.\\B\\x.txt"},
        {"C:\\Gr\xFC\xDF" "e \x80.txt", L"C:\\Gr\u00FC\u00DFe \u20AC.txt"},
        {"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(wide_path(c.path), c.expected) << c.path;
}

// A fresh folder under the temporary folder, removed afterwards.
class Win32Files : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t tmp[MAX_PATH];
        ASSERT_GT(GetTempPathW(MAX_PATH, tmp), 0u);
        folder_ = std::wstring(tmp) + L"korvelt-win32-" + std::to_wstring(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
        std::u16string u16(folder_.begin(), folder_.end());
        ASSERT_TRUE(base::utf16_to_cp1252(u16, cp_folder_)) << "temporary folder outside code page 1252";
    }
    void TearDown() override {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((folder_ + L"\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do DeleteFileW((folder_ + L"\\" + fd.cFileName).c_str());
            while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryW(folder_.c_str());
    }
    std::string in(const std::string& name) const { return cp_folder_ + "\\" + name; }

    platform::win32::Win32System sys_;
    std::wstring folder_;
    std::string cp_folder_;
};

TEST_F(Win32Files, NamesAreCodePage1252WhateverTheAnsiCodePage) {
    const std::string name = "Gr\xFC\xDF" "e \x80 Vereinsbuchf\xFChrung.pdf";  // cp1252 bytes
    platform::FileHandle f;
    ASSERT_EQ(sys_.create_file(in(name), 1, f), code::ok);
    ASSERT_EQ(sys_.close(f), code::ok);

    // The name on disk is the UTF-16 form of the 1252 characters.
    EXPECT_NE(GetFileAttributesW((folder_ + L"\\Gr\u00FC\u00DFe \u20AC Vereinsbuchf\u00FChrung.pdf").c_str()),
              INVALID_FILE_ATTRIBUTES);
    std::vector<platform::DirEntry> found;
    ASSERT_EQ(sys_.find_files(in("*.pdf"), 0, found), code::ok);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, name);
}

TEST_F(Win32Files, ANameWithoutACodePage1252FormIsNeverGarbled) {
    // Cyrillic letters have no 1252 form: the entry may only appear under a
    // name that opens the same file (its short name), or not at all.
    const std::wstring foreign = folder_ + L"\\\u0416urnal-mit-langem-namen.txt";
    HANDLE h = CreateFileW(foreign.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, "zh", 2, &written, nullptr);
    CloseHandle(h);
    platform::FileHandle f;
    ASSERT_EQ(sys_.create_file(in("plain.txt"), 1, f), code::ok);
    sys_.close(f);

    std::vector<platform::DirEntry> found;
    ASSERT_EQ(sys_.find_files(in("*.txt"), 0, found), code::ok);
    bool plain = false;
    for (const auto& e : found) {
        if (e.name == "plain.txt") {
            plain = true;
            continue;
        }
        EXPECT_EQ(e.name.find('?'), std::string::npos) << e.name;
        ASSERT_EQ(sys_.open_file(in(e.name), platform::OpenMode::read_only, 1, f), code::ok) << e.name;
        char buf[2] = {};
        std::uint32_t done = 0;
        sys_.read(f, buf, 2, done);
        sys_.close(f);
        EXPECT_EQ(std::string(buf, done), "zh") << e.name;
    }
    EXPECT_TRUE(plain);
}

TEST_F(Win32Files, ATornRecordIsNeitherCountedNorConsumed) {
    platform::FileHandle f;
    ASSERT_EQ(sys_.create_file(in("torn.dat"), 1, f), code::ok);
    std::uint32_t done = 0;
    ASSERT_EQ(sys_.write(f, "AAAAABBBBBCC", 12, done), code::ok);
    sys_.close(f);

    ASSERT_EQ(sys_.open_file(in("torn.dat"), platform::OpenMode::read_write, 5, f), code::ok);
    char buf[15] = {};
    EXPECT_EQ(sys_.read(f, buf, 3, done), code::read_past_end);
    EXPECT_EQ(done, 2u);
    std::int64_t pos = -1;
    ASSERT_EQ(sys_.position(f, pos), code::ok);
    EXPECT_EQ(pos, 2);
    // The next record written replaces the torn one.
    ASSERT_EQ(sys_.write(f, "CCCCC", 1, done), code::ok);
    std::uint64_t bytes = 0;
    ASSERT_EQ(sys_.file_bytes(f, bytes), code::ok);
    EXPECT_EQ(bytes, 15u);
    sys_.close(f);
}

TEST_F(Win32Files, ReadOnlyFilesRefuseWritersEvenForTheSuperUser) {
    platform::FileHandle f;
    ASSERT_EQ(sys_.create_file(in("ro.dat"), 1, f), code::ok);
    sys_.close(f);
    ASSERT_EQ(sys_.create_file(in("new.dat"), 1, f), code::ok);
    sys_.close(f);
    const std::wstring ro = folder_ + L"\\ro.dat";
    ASSERT_TRUE(SetFileAttributesW(ro.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(sys_.open_file(in("ro.dat"), platform::OpenMode::read_write, 1, f), code::access_denied);
    EXPECT_EQ(sys_.create_file(in("ro.dat"), 1, f), code::access_denied);
    EXPECT_EQ(sys_.delete_file(in("ro.dat")), code::access_denied);
    EXPECT_EQ(sys_.rename_file(in("new.dat"), in("ro.dat")), code::access_denied);
    EXPECT_TRUE(sys_.file_exists(in("new.dat")));
    SetFileAttributesW(ro.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Win32Files, CopyFileOnTheRealSystem) {
    std::string content(10000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13 + 7);
    platform::FileHandle f;
    ASSERT_EQ(sys_.create_file(in("src.dat"), 1, f), code::ok);
    std::uint32_t done = 0;
    ASSERT_EQ(sys_.write(f, content.data(), static_cast<std::uint32_t>(content.size()), done), code::ok);
    sys_.close(f);
    common::RunState state;

    ASSERT_TRUE(common::copy_file(sys_, state, in("src.dat"), in("dst.dat")));
    EXPECT_EQ(state.io_status, code::ok);
    ASSERT_EQ(sys_.open_file(in("dst.dat"), platform::OpenMode::read_only, 1, f), code::ok);
    std::string back(content.size() + 10, '\0');
    EXPECT_EQ(sys_.read(f, back.data(), static_cast<std::uint32_t>(back.size()), done), code::read_past_end);
    sys_.close(f);
    back.resize(done);
    EXPECT_EQ(back, content);

    EXPECT_FALSE(common::copy_file(sys_, state, in("none.dat"), in("dst2.dat")));
    EXPECT_EQ(state.io_status, code::file_not_found);
    EXPECT_FALSE(sys_.file_exists(in("dst2.dat")));
    // Onto itself: refused before the file is emptied.
    EXPECT_FALSE(common::copy_file(sys_, state, in("src.dat"), in("SRC.DAT")));
    EXPECT_EQ(state.io_status, code::sharing_violation);
    ASSERT_EQ(sys_.open_file(in("src.dat"), platform::OpenMode::read_only, 1, f), code::ok);
    std::uint64_t bytes = 0;
    sys_.file_bytes(f, bytes);
    sys_.close(f);
    EXPECT_EQ(bytes, content.size());
}

}  // namespace
