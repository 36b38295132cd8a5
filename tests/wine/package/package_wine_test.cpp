// The extraction on the real Windows calls. A document that a viewer holds
// open without sharing keeps its contents, and the entries after it still
// get their own; any other file held open stops the extraction with step 6.
// Drive M: is the medium, N: the target; both are emptied per test.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/bytes.h"
#include "common/run_context.h"
#include "forms/headless/headless.h"
#include "platform/win32/win32_system.h"
#include "setup/extract_package.h"
#include "setup/package/medium_seal.h"
#include "setup/package/package_writer.h"
#include "tests/wine/win32_files.h"

namespace {

using ::testing::ElementsAre;
using ::testing::AnyOf;
using wine_support::beside_me;
using wine_support::clear_folder;

// hold-file keeps `path` open without sharing until this object goes.
class Holder {
public:
    explicit Holder(const std::wstring& path) {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE in_read, out_read, out_write;
        if (!CreatePipe(&in_read, &release_, &sa, 0) || !CreatePipe(&out_read, &out_write, &sa, 0)) return;
        SetHandleInformation(release_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
        const std::wstring program = beside_me(L"hold-file.exe");
        std::wstring command = L"\"" + program + L"\" \"" + path + L"\"";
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
        if (started) {
            CloseHandle(pi.hThread);
            process_ = pi.hProcess;
            char c;
            DWORD got = 0;
            while (ReadFile(out_read, &c, 1, &got, nullptr) && got == 1 && c != '\n') answer_ += c;
        }
        CloseHandle(out_read);
    }
    ~Holder() {
        if (release_) CloseHandle(release_);  // the holder reads the end of its input and lets go
        if (process_) {
            if (WaitForSingleObject(process_, 60000) != WAIT_OBJECT_0) TerminateProcess(process_, 3);
            CloseHandle(process_);
        }
    }
    bool holding() const { return answer_ == "ready"; }
    const std::string& answer() const { return answer_; }

private:
    HANDLE release_ = nullptr;
    HANDLE process_ = nullptr;
    std::string answer_;
};

class WinePackage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GetFileAttributesW(L"M:\\"), INVALID_FILE_ATTRIBUTES) << "drive M: is not mapped";
        ASSERT_NE(GetFileAttributesW(L"N:\\"), INVALID_FILE_ATTRIBUTES) << "drive N: is not mapped";
        clear_folder(L"M:\\");
        clear_folder(L"N:\\");
        for (const char* f : {"N:\\WKORVELTD", "N:\\WKORVELTD\\SEM", "N:\\WKORVELTD\\TDB"}) sys_.create_directory(f);
        ASSERT_EQ(sys_.set_current_directory("N:\\"), 0);
    }
    void TearDown() override {
        sys_.set_current_directory("M:\\");
        clear_folder(L"M:\\");
        clear_folder(L"N:\\");
    }

    void put(const std::string& path, const std::string& bytes) {
        platform::FileHandle f;
        ASSERT_EQ(sys_.create_file(path, 1, f), 0) << path;
        std::uint32_t done = 0;
        if (!bytes.empty()) {
            ASSERT_EQ(sys_.write(f, bytes.data(), static_cast<std::uint32_t>(bytes.size()), done), 0);
        }
        sys_.close(f);
    }
    std::string get(const std::string& path) {
        platform::FileHandle f;
        if (sys_.open_file(path, platform::OpenMode::read_only, 1, f) != 0) return "<missing>";
        std::uint64_t size = 0;
        sys_.file_bytes(f, size);
        std::string bytes(size, '\0');
        std::uint32_t done = 0;
        if (size) sys_.read(f, bytes.data(), static_cast<std::uint32_t>(size), done);
        sys_.close(f);
        return bytes;
    }
    static std::string pattern(std::size_t n, unsigned seed) {
        std::string s(n, '\0');
        for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed * 31 + i / 251) & 0xFF);
        return s;
    }
    // Medium with entry 1 not a catalogue (its check is not what this test is
    // about): entry 1 is left unnamed, so no folder check runs.
    void put_package(const std::string& held_name) {
        put("M:\\src1", pattern(70000, 1));
        put("M:\\src2", pattern(30000, 2));
        std::vector<package::PackageSource> entries = {
            {"", ""}, {"M:\\src1", held_name}, {"M:\\src2", "\\WKORVELTD\\nach.dat"}};
        std::vector<package::BuildFault> faults;
        ASSERT_TRUE(package::write_package(sys_, "M:\\", entries, faults)) << (faults.empty() ? "" : faults[0].message);
    }
    std::vector<std::string> extract() {
        forms::headless::Session session;
        common::RunContext ctx(sys_, session.app);
        ctx.state.setup_source_dir = "M:\\";
        forms::Form window(session.app, "Tsetupfrm");
        forms::Label status(window, "Label5");
        session.user().enter();  // for a message, if one comes
        setup::extract_package(ctx, status);
        run_ok_ = ctx.state.run_ok;
        std::vector<std::string> messages;
        for (const auto& l : session.transcript().lines())
            if (l.rfind("message ", 0) == 0) messages.push_back(l);
        return messages;
    }

    platform::win32::Win32System sys_;
    int run_ok_ = -1;
};

TEST_F(WinePackage, AHeldPdfIsPassedOverAndTheNextEntryGetsItsOwnContents) {
    put_package("\\WKORVELTD\\Handbuch.pdf");
    put("N:\\WKORVELTD\\Handbuch.pdf", "vom Betrachter geöffnet");
    std::vector<std::string> messages;
    {
        Holder viewer(L"N:\\WKORVELTD\\Handbuch.pdf");
        ASSERT_TRUE(viewer.holding()) << viewer.answer();
        messages = extract();
    }
    EXPECT_EQ(run_ok_, 1);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(get("N:\\WKORVELTD\\Handbuch.pdf"), "vom Betrachter geöffnet");
    EXPECT_EQ(get("N:\\WKORVELTD\\nach.dat"), pattern(30000, 2));
}

TEST_F(WinePackage, AnyOtherHeldFileStopsWithStep6AndKeepsTheOldFile) {
    put_package("\\WKORVELTD\\prog.exe");
    put("N:\\WKORVELTD\\prog.exe", "alt");
    std::vector<std::string> messages;
    {
        Holder other(L"N:\\WKORVELTD\\prog.exe");
        ASSERT_TRUE(other.holding()) << other.answer();
        messages = extract();
    }
    EXPECT_EQ(run_ok_, 0);
    // Replacing a file another program holds is refused: Windows answers 32
    // (sharing) or 5 (access) depending on how the holder opened it; Wine 5.
    EXPECT_THAT(messages,
                ElementsAre(AnyOf("message \"\" \"Probleme bei der Installation;Fehler :6/32\\WKORVELTD\\prog.exe "
                                  "Bitte wenden Sie sich an VALNOR\"",
                                  "message \"\" \"Probleme bei der Installation;Fehler :6/5\\WKORVELTD\\prog.exe "
                                  "Bitte wenden Sie sich an VALNOR\"")));
    EXPECT_EQ(get("N:\\WKORVELTD\\prog.exe"), "alt");
    EXPECT_EQ(get("N:\\WKORVELTD\\nach.dat"), "<missing>");
}

// A program file the customer marked through the Windows API: read-only
// (a copy from a CD-ROM) is replaced by a writable file, hidden and system
// stay as they were; no temporary is left.
TEST_F(WinePackage, MarkedProgramFilesAreReplacedAndKeepHiddenAndSystem) {
    struct Case {
        DWORD before, after;
    };
    const Case cases[] = {
        {FILE_ATTRIBUTE_READONLY, 0},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN},
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
    };
    constexpr DWORD marks = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        TearDown();
        SetUp();
        put_package("\\WKORVELTD\\prog.exe");
        put("N:\\WKORVELTD\\prog.exe", "alt");
        ASSERT_TRUE(SetFileAttributesW(L"N:\\WKORVELTD\\prog.exe", c.before));
        ASSERT_EQ(GetFileAttributesW(L"N:\\WKORVELTD\\prog.exe") & marks, c.before);
        const auto messages = extract();
        EXPECT_EQ(run_ok_, 1);
        EXPECT_TRUE(messages.empty()) << messages.front();
        EXPECT_EQ(get("N:\\WKORVELTD\\prog.exe"), pattern(70000, 1));
        EXPECT_EQ(GetFileAttributesW(L"N:\\WKORVELTD\\prog.exe") & marks, c.after);
        EXPECT_EQ(GetFileAttributesW(L"N:\\WKORVELTD\\prog.exe.kvtmp"), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetFileAttributesW(L"N:\\WKORVELTD\\prog.exe.kvold.kvtmp"), INVALID_FILE_ATTRIBUTES);
    }
}

// A sealed medium on the real calls: the checksum file is written and
// checked with the system's hashing, names in code page 1252 included.
TEST_F(WinePackage, ASealedMediumInstallsAndOneFlippedByteIsRefused) {
    const std::string ratgeber = "M:\\Ratgeber f\xFCr Vereinsbuchf\xFChrung.pdf";
    struct Case {
        const char* what;
        bool flip;
    };
    for (const Case& c : {Case{"sound", false}, Case{"one flipped byte in a document", true}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        put_package("\\WKORVELTD\\prog.exe");
        put(ratgeber, "Ratgeber");
        std::vector<std::string> covered;
        package::MediumFault fault;
        ASSERT_TRUE(package::write_seal(sys_, "M:\\", covered, fault)) << fault.file << " " << fault.code;
        ASSERT_EQ(covered.size(), 3u);
        if (c.flip) put(ratgeber, "Ratgebes");
        const std::vector<std::string> messages = extract();
        if (!c.flip) {
            EXPECT_EQ(run_ok_, 1);
            EXPECT_TRUE(messages.empty()) << messages.front();
            EXPECT_EQ(get("N:\\WKORVELTD\\nach.dat"), pattern(30000, 2));
            EXPECT_EQ(get("N:\\WKORVELTD\\Ratgeber f\xFCr Vereinsbuchf\xFChrung.pdf"), "Ratgeber");
        } else {
            EXPECT_EQ(run_ok_, 0);
            EXPECT_THAT(messages, ElementsAre("message \"\" \"Probleme bei der Installation;Fehler :10/23Ratgeber f\xC3\xBCr "
                                              "Vereinsbuchf\xC3\xBChrung.pdf Bitte wenden Sie sich an VALNOR\""));
            EXPECT_EQ(get("N:\\WKORVELTD\\prog.exe"), "<missing>");
            EXPECT_EQ(get("N:\\WKORVELTD\\nach.dat"), "<missing>");
        }
    }
}

}  // namespace
