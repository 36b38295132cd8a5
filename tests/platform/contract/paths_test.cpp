// Paths, folders and the directory search.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "base/cp1252.h"
#include "tests/platform/contract/contract_fixture.h"

namespace contract {
namespace {

using platform::DirEntry;
using platform::Result;
namespace code = platform::code;
namespace attr = platform::attr;

std::string names(const std::vector<DirEntry>& entries) {
    std::string s;
    for (const auto& e : entries) s += (s.empty() ? "" : ",") + e.name;
    return s;
}

TEST_F(ContractTest, PathWithoutDriveLiesOnTheCurrentDrive) {
    ASSERT_EQ(sys().create_directory("\\WKORVELTD"), code::ok);
    ASSERT_EQ(sys().create_directory("\\WKORVELTD\\SEM"), code::ok);
    ASSERT_EQ(put("\\WKORVELTD\\SEM\\stamm.dat", "master"), code::ok);

    EXPECT_EQ(get(here() + "\\WKORVELTD\\SEM\\stamm.dat"), "master");
    EXPECT_FALSE(sys().file_exists(there() + "\\WKORVELTD\\SEM\\stamm.dat"));

    // Once the other drive is current, the same path names a folder that is not there.
    ASSERT_EQ(sys().set_current_directory(there() + "\\"), code::ok);
    EXPECT_FALSE(sys().file_exists("\\WKORVELTD\\SEM\\stamm.dat"));
    platform::FileHandle f;
    EXPECT_EQ(sys().open_file("\\WKORVELTD\\SEM\\stamm.dat", platform::OpenMode::read_only, 1, f),
              code::path_not_found);
}

TEST_F(ContractTest, PathWithDriveLetterUsesThatDrive) {
    ASSERT_EQ(put(there() + "\\x.dat", "on the other drive"), code::ok);
    EXPECT_FALSE(sys().file_exists("\\x.dat"));
    std::string lower = std::string(1, static_cast<char>(env().other_drive() - 'A' + 'a')) + ":\\X.DAT";
    EXPECT_EQ(get(lower), "on the other drive");
    ASSERT_EQ(sys().set_current_directory(there() + "\\"), code::ok);
    EXPECT_EQ(get("x.dat"), "on the other drive");
}

TEST_F(ContractTest, DoubledBackslashReadsAsOne) {
    // The backup folder's name begins with a backslash, so drive and folder meet in two.
    ASSERT_EQ(sys().create_directory(here() + "\\\\WSICH-KORVELTD"), code::ok);
    ASSERT_EQ(put(here() + "\\\\WSICH-KORVELTD\\SEM00000.W01", "set"), code::ok);
    EXPECT_EQ(get(here() + "\\WSICH-KORVELTD\\SEM00000.W01"), "set");
    EXPECT_EQ(get("\\WSICH-KORVELTD\\\\SEM00000.W01"), "set");
}

TEST_F(ContractTest, NamesAreFoundWithoutRegardToCaseAndKeepTheirSpelling) {
    const std::string guide = base::utf8_literal("Ratgeber für Vereinsbuchführung.pdf");
    ASSERT_EQ(sys().create_directory("\\WKORVELTD"), code::ok);
    ASSERT_EQ(sys().create_directory("\\WKORVELTD\\Sem"), code::ok);
    ASSERT_EQ(put("\\WKORVELTD\\Sem\\stamm.dat", "s"), code::ok);
    ASSERT_EQ(put("\\WKORVELTD\\" + guide, "pdf"), code::ok);

    struct Case {
        const char* spelt;
        const char* content;
    };
    const Case cases[] = {
        {"\\WKORVELTD\\SEM\\STAMM.DAT", "s"},
        {"\\wkorveltd\\sem\\Stamm.Dat", "s"},
        {"\\WKORVELTD\\RATGEBER FÜR VEREINSBUCHFÜHRUNG.PDF", "pdf"},
        {"\\WKORVELTD\\ratgeber für vereinsbuchführung.pdf", "pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(get(base::utf8_literal(c.spelt)), c.content) << c.spelt;

    std::vector<DirEntry> found;
    ASSERT_EQ(sys().find_files("\\wkorveltd\\*", attr::directory, found), code::ok);
    std::string listed = names(found);
    EXPECT_NE(listed.find("Sem"), std::string::npos) << listed;
    EXPECT_NE(listed.find(guide), std::string::npos) << listed;
    ASSERT_EQ(sys().find_files("\\WKORVELTD\\SEM\\*.DAT", 0, found), code::ok);
    EXPECT_EQ(names(found), "stamm.dat");
}

TEST_F(ContractTest, RelativePathsAndDotsFollowTheCurrentDirectory) {
    ASSERT_EQ(sys().create_directory("\\A"), code::ok);
    ASSERT_EQ(sys().create_directory("\\A\\B"), code::ok);
    ASSERT_EQ(sys().set_current_directory(here() + "\\A\\B"), code::ok);
    std::string cwd;
    ASSERT_EQ(sys().get_current_directory(cwd), code::ok);
    EXPECT_EQ(cwd, here() + "\\A\\B");

    ASSERT_EQ(put("in_b.txt", "b"), code::ok);
    ASSERT_EQ(put("..\\in_a.txt", "a"), code::ok);
    ASSERT_EQ(put(".\\..\\..\\at_root.txt", "r"), code::ok);
    EXPECT_EQ(get(here() + "\\A\\B\\in_b.txt"), "b");
    EXPECT_EQ(get(here() + "\\A\\in_a.txt"), "a");
    EXPECT_EQ(get(here() + "\\at_root.txt"), "r");
    EXPECT_EQ(get("/A/./B/in_b.txt"), "b");  // forward slashes separate as well
}

TEST_F(ContractTest, ChangingToAMissingFolderOrDriveFailsAndKeepsTheCurrentDirectory) {
    ASSERT_EQ(put("\\plain.txt", "x"), code::ok);
    const std::string targets[] = {
        here() + "\\NOSUCH",
        here() + "\\NOSUCH\\DEEPER",
        here() + "\\plain.txt",
        drive(env().missing_drive()) + "\\",
    };
    for (const auto& t : targets) {
        EXPECT_NE(sys().set_current_directory(t), code::ok) << t;
        std::string cwd;
        sys().get_current_directory(cwd);
        EXPECT_EQ(cwd, here() + "\\") << t;
    }
}

TEST_F(ContractTest, CreatingAnExistingFolderFailsAndChangesNothing) {
    ASSERT_EQ(sys().create_directory("\\WKORVELTD"), code::ok);
    ASSERT_EQ(put("\\WKORVELTD\\keep.txt", "kept"), code::ok);
    ASSERT_EQ(put("\\plain", "file content"), code::ok);

    EXPECT_EQ(sys().create_directory("\\WKORVELTD"), code::already_exists);
    EXPECT_EQ(sys().create_directory("\\wkorveltd"), code::already_exists);
    EXPECT_EQ(sys().create_directory("\\plain"), code::already_exists);
    EXPECT_EQ(sys().create_directory("\\NOSUCH\\SUB"), code::path_not_found);

    EXPECT_EQ(get("\\WKORVELTD\\keep.txt"), "kept");
    EXPECT_EQ(get("\\plain"), "file content");
    EXPECT_FALSE(sys().file_exists("\\NOSUCH"));
}

TEST_F(ContractTest, SearchWithDirectoryMaskFindsAPlainFileButNoHiddenFolder) {
    // Main drive: a plain file named like the program folder.
    ASSERT_EQ(put(here() + "\\WKORVELTD", "not a folder"), code::ok);
    // Other drive: the program folder, hidden.
    ASSERT_EQ(sys().create_directory(there() + "\\WKORVELTD"), code::ok);
    if (!env().set_attributes(there() + "\\WKORVELTD", attr::hidden)) GTEST_SKIP() << "no attributes";

    std::vector<DirEntry> found;
    ASSERT_EQ(sys().find_files(here() + "\\WKORVELTD", attr::directory, found), code::ok);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "WKORVELTD");
    EXPECT_EQ(found[0].attributes & attr::directory, 0u);

    Result rc = sys().find_files(there() + "\\WKORVELTD", attr::directory, found);
    EXPECT_TRUE(rc == code::file_not_found || rc == code::no_more_files) << rc;
    EXPECT_TRUE(found.empty());

    ASSERT_EQ(sys().find_files(there() + "\\WKORVELTD", attr::directory | attr::hidden, found), code::ok);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].attributes & (attr::directory | attr::hidden), attr::directory | attr::hidden);
}

TEST_F(ContractTest, SearchLeavesOutFoldersUnlessAskedAndMatchesWildcards) {
    ASSERT_EQ(sys().create_directory("\\B"), code::ok);
    ASSERT_EQ(sys().create_directory("\\B\\SEM00009.W01"), code::ok);  // a folder that matches the pattern
    for (const char* n : {"SEM00000.W01", "sem00001.w01", "SEM00000.001", "SEMX.W02", "OTHER.W01"})
        ASSERT_EQ(put(std::string("\\B\\") + n, n), code::ok);
    if (!env().set_attributes("\\B\\OTHER.W01", attr::system)) GTEST_SKIP() << "no attributes";

    struct Case {
        const char* pattern;
        std::uint32_t mask;
        const char* expected;
    };
    const Case cases[] = {
        {"\\B\\SEM*.W01", 0, "SEM00000.W01,sem00001.w01"},
        {"\\B\\SEM*.W01", attr::directory, "SEM00000.W01,sem00001.w01,SEM00009.W01"},
        {"\\B\\SEM0000?.*", 0, "SEM00000.001,SEM00000.W01,sem00001.w01"},
        {"\\B\\*.W01", 0, "SEM00000.W01,sem00001.w01"},
        {"\\B\\*.W01", attr::system, "OTHER.W01,SEM00000.W01,sem00001.w01"},
        {"\\B\\semx.w02", 0, "SEMX.W02"},
    };
    for (const auto& c : cases) {
        std::vector<DirEntry> found;
        ASSERT_EQ(sys().find_files(c.pattern, c.mask, found), code::ok) << c.pattern;
        std::vector<std::string> got;
        for (const auto& e : found)
            if (e.name != "." && e.name != "..") got.push_back(e.name);
        std::sort(got.begin(), got.end(), [](const std::string& x, const std::string& y) {
            return base::cp1252_upper(x) < base::cp1252_upper(y);
        });
        std::string joined;
        for (const auto& g : got) joined += (joined.empty() ? "" : ",") + g;
        EXPECT_EQ(joined, c.expected) << c.pattern << " mask " << c.mask;
    }
}

TEST_F(ContractTest, SearchAnswersNotFoundCodes) {
    ASSERT_EQ(sys().create_directory("\\EMPTY"), code::ok);
    std::vector<DirEntry> found;
    EXPECT_EQ(sys().find_files("\\EMPTY\\SEM*.W01", attr::directory, found), code::file_not_found);
    EXPECT_EQ(sys().find_files("\\NOSUCH\\*.*", attr::directory, found), code::path_not_found);
    EXPECT_EQ(sys().find_files(drive(env().missing_drive()) + "\\WKORVELTD", attr::directory, found),
              code::path_not_found);
    EXPECT_TRUE(found.empty());
}

TEST_F(ContractTest, SearchReportsSizeAndLocalLastWriteTime) {
    ASSERT_EQ(put("\\sized.bin", std::string(1234, 'z')), code::ok);
    std::vector<DirEntry> found;
    ASSERT_EQ(sys().find_files("\\SIZED.BIN", 0, found), code::ok);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "sized.bin");
    EXPECT_EQ(found[0].size, 1234u);
    EXPECT_EQ(found[0].attributes & attr::directory, 0u);

    const auto& t = found[0].last_write;
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    // Written a moment ago, read back as local time (not UTC).
    double age = std::difftime(std::time(nullptr), std::mktime(&tm));
    EXPECT_LT(std::abs(age), 600.0) << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute;
}


// A medium may lie in a customer's folder: deep, with blanks, umlauts, ß and
// the euro sign. Its names keep their code page 1252 spelling on the way in
// and out, it serves as the current directory, and names below it are found
// without regard to case.
TEST_F(ContractTest, DeepFoldersWithCodePageNamesKeepTheirSpelling) {
    const char* const parts[] = {"Für Müller", "Straße 12", "KORVELT-Medium Dezember 2026", "Übergabe äöü ß €",
                                 "Ärger Öl", "Verwaltung", "Downloads"};
    std::string folder = here();
    for (int round = 0; round < 3; ++round)
        for (const char* part : parts) {
            if (folder.size() + 1 + std::string_view(part).size() > 200) break;
            folder += "\\" + base::utf8_literal(part);
            ASSERT_EQ(sys().create_directory(folder), code::ok) << base::cp1252_to_utf8(folder);
        }
    ASSERT_GT(folder.size(), 150u);

    ASSERT_EQ(sys().set_current_directory(folder), code::ok);
    std::string cwd;
    ASSERT_EQ(sys().get_current_directory(cwd), code::ok);
    EXPECT_EQ(cwd, folder);

    const std::string guide = base::utf8_literal("Ratgeber für Vereinsbuchführung.pdf");
    ASSERT_EQ(put(guide, "pdf"), code::ok);
    EXPECT_EQ(get(folder + "\\" + guide), "pdf");
    EXPECT_EQ(get(base::cp1252_upper(folder + "\\" + guide)), "pdf");
    std::vector<DirEntry> found;
    ASSERT_EQ(sys().find_files(folder + "\\*.PDF", 0, found), code::ok);
    EXPECT_EQ(names(found), guide);

    const std::size_t cut = folder.rfind('\\');
    ASSERT_EQ(sys().find_files(folder.substr(0, cut) + "\\*", attr::directory, found), code::ok);
    EXPECT_NE(names(found).find(folder.substr(cut + 1)), std::string::npos) << base::cp1252_to_utf8(names(found));
}

// A folder marked read-only, hidden or system, as a customer may leave one,
// is there for the program: making it again fails and changes nothing, a
// search that admits hidden and system entries finds it, and files are made,
// written and read in it as in any folder.
TEST_F(ContractTest, MarkedFoldersStayFoldersThatTakeFiles) {
    for (const std::uint32_t bits : {attr::read_only, attr::hidden, attr::system, attr::hidden | attr::system}) {
        SCOPED_TRACE(bits);
        const std::string folder = "\\MARKED" + std::to_string(bits);
        ASSERT_EQ(sys().create_directory(folder), code::ok);
        if (!env().set_attributes(folder, bits)) GTEST_SKIP() << "no attributes";
        EXPECT_NE(sys().create_directory(folder), code::ok);

        std::vector<DirEntry> found;
        ASSERT_EQ(sys().find_files(folder, attr::directory | attr::hidden | attr::system, found), code::ok);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_NE(found[0].attributes & attr::directory, 0u);
        // Read-only on a folder is a mark only; a system need not report it.
        const std::uint32_t shown = bits & (attr::hidden | attr::system);
        EXPECT_EQ(found[0].attributes & shown, shown);

        ASSERT_EQ(put(folder + "\\text.txt", "catalogue"), code::ok);
        EXPECT_EQ(get(folder + "\\text.txt"), "catalogue");
        ASSERT_EQ(sys().create_directory(folder + "\\SUB"), code::ok);
        EXPECT_EQ(sys().delete_file(folder + "\\text.txt"), code::ok);
    }
}

}  // namespace
}  // namespace contract
