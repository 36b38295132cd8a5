// Second names of a file (hard links) and the one-step replacement of a
// target that has one: what the install relies on to keep every program
// file there, old or new, while it replaces them.
#include "tests/platform/contract/contract_fixture.h"

namespace contract {
namespace {

using platform::DirEntry;
using platform::FileHandle;
using platform::OpenMode;
namespace code = platform::code;
namespace attr = platform::attr;

class Links : public ContractTest {
protected:
    std::uint32_t bits_of(const std::string& path) {
        std::vector<DirEntry> found;
        if (sys().find_files(path, attr::hidden | attr::system, found) != code::ok || found.size() != 1) return 0xFFFF;
        return found[0].attributes & (attr::read_only | attr::hidden | attr::system);
    }
};

// Both names are one file: what is written through one is read through the
// other, and deleting one leaves the other whole.
TEST_F(Links, ASecondNameIsTheSameFile) {
    ASSERT_EQ(put("\\KORVELT.EXE", "old program"), code::ok);
    ASSERT_EQ(sys().link_file("\\korvelt.exe", "\\KORVELT.EXE.kvold.kvtmp"), code::ok);
    EXPECT_EQ(get("\\KORVELT.EXE.kvold.kvtmp"), "old program");

    FileHandle f;
    ASSERT_EQ(sys().open_file("\\KORVELT.EXE.kvold.kvtmp", OpenMode::read_write, 1, f), code::ok);
    std::uint32_t done = 0;
    EXPECT_EQ(sys().write(f, "OLD", 3, done), code::ok);
    ASSERT_EQ(sys().close(f), code::ok);
    EXPECT_EQ(get("\\KORVELT.EXE"), "OLD program");

    ASSERT_EQ(sys().delete_file("\\KORVELT.EXE"), code::ok);
    EXPECT_FALSE(sys().file_exists("\\KORVELT.EXE"));
    EXPECT_EQ(get("\\KORVELT.EXE.kvold.kvtmp"), "OLD program");
}

TEST_F(Links, RefusedLinksChangeNothing) {
    ASSERT_EQ(put("\\a.dat", "a"), code::ok);
    ASSERT_EQ(put("\\b.dat", "b"), code::ok);
    EXPECT_EQ(sys().link_file("\\a.dat", "\\B.DAT"), code::already_exists);
    EXPECT_EQ(get("\\b.dat"), "b");
    EXPECT_EQ(sys().link_file("\\missing.dat", "\\c.dat"), code::file_not_found);
    EXPECT_FALSE(sys().file_exists("\\c.dat"));
    EXPECT_EQ(sys().link_file("\\a.dat", "\\nofolder\\c.dat"), code::path_not_found);
    ASSERT_EQ(sys().create_directory("\\SEM"), code::ok);
    EXPECT_NE(sys().link_file("\\SEM", "\\SEM2"), code::ok);
    EXPECT_FALSE(sys().file_exists("\\SEM2"));
}

// The replacement as the install does it: the old target gets a second
// name, the new file replaces the target in one rename, the second name
// keeps the old contents; the read-only bit is the file's, seen by both.
TEST_F(Links, ReplaceATargetThatHasASecondName) {
    ASSERT_EQ(put("\\KORVELT.EXE", "old"), code::ok);
    ASSERT_EQ(put("\\KORVELT.EXE.kvtmp", "new"), code::ok);
    ASSERT_EQ(sys().link_file("\\KORVELT.EXE", "\\KORVELT.EXE.kvold.kvtmp"), code::ok);
    if (!env().set_attributes("\\KORVELT.EXE", attr::read_only)) GTEST_SKIP() << "no read-only files";
    EXPECT_EQ(bits_of("\\KORVELT.EXE.kvold.kvtmp"), attr::read_only);

    // Read-only: not replaced, whichever name is asked.
    EXPECT_EQ(sys().rename_file("\\KORVELT.EXE.kvtmp", "\\KORVELT.EXE"), code::access_denied);
    EXPECT_EQ(get("\\KORVELT.EXE"), "old");
    ASSERT_EQ(sys().set_attributes("\\KORVELT.EXE", 0), code::ok);
    EXPECT_EQ(bits_of("\\KORVELT.EXE.kvold.kvtmp"), 0u);

    ASSERT_EQ(sys().rename_file("\\KORVELT.EXE.kvtmp", "\\KORVELT.EXE"), code::ok);
    EXPECT_EQ(get("\\KORVELT.EXE"), "new");
    EXPECT_EQ(get("\\KORVELT.EXE.kvold.kvtmp"), "old");
    EXPECT_FALSE(sys().file_exists("\\KORVELT.EXE.kvtmp"));
    // Two files now: the old one's bit is its own.
    ASSERT_EQ(sys().set_attributes("\\KORVELT.EXE.kvold.kvtmp", attr::read_only), code::ok);
    EXPECT_EQ(bits_of("\\KORVELT.EXE"), 0u);

    // And back: the old file replaces the new one.
    ASSERT_EQ(sys().set_attributes("\\KORVELT.EXE.kvold.kvtmp", 0), code::ok);
    ASSERT_EQ(sys().rename_file("\\KORVELT.EXE.kvold.kvtmp", "\\KORVELT.EXE"), code::ok);
    EXPECT_EQ(get("\\KORVELT.EXE"), "old");
    EXPECT_FALSE(sys().file_exists("\\KORVELT.EXE.kvold.kvtmp"));
}

// A read-only file gets a second name as any other (Windows links it; a
// simulated machine that refused would take a path Windows never takes),
// and stays one that no rename replaces until its bit goes.
TEST_F(Links, AReadOnlyFileGetsASecondName) {
    ASSERT_EQ(put("\\KORVELT.EXE", "old"), code::ok);
    ASSERT_EQ(put("\\KORVELT.EXE.kvtmp", "new"), code::ok);
    if (!env().set_attributes("\\KORVELT.EXE", attr::read_only)) GTEST_SKIP() << "no read-only files";
    ASSERT_EQ(sys().link_file("\\KORVELT.EXE", "\\KORVELT.EXE.kvold.kvtmp"), code::ok);
    EXPECT_EQ(bits_of("\\KORVELT.EXE.kvold.kvtmp"), attr::read_only);
    EXPECT_EQ(get("\\KORVELT.EXE.kvold.kvtmp"), "old");
    EXPECT_EQ(sys().rename_file("\\KORVELT.EXE.kvtmp", "\\KORVELT.EXE"), code::access_denied);
    EXPECT_EQ(get("\\KORVELT.EXE"), "old");
    ASSERT_EQ(sys().set_attributes("\\KORVELT.EXE.kvold.kvtmp", 0), code::ok);
    EXPECT_EQ(bits_of("\\KORVELT.EXE"), 0u);
    ASSERT_EQ(sys().rename_file("\\KORVELT.EXE.kvtmp", "\\KORVELT.EXE"), code::ok);
    EXPECT_EQ(get("\\KORVELT.EXE"), "new");
    EXPECT_EQ(get("\\KORVELT.EXE.kvold.kvtmp"), "old");
}

// Renaming one name onto the other name of the same file keeps the file
// under the target name (some systems keep the source name too).
TEST_F(Links, RenameOntoTheOtherNameKeepsTheFile) {
    ASSERT_EQ(put("\\TEXT.TXT", "texts"), code::ok);
    ASSERT_EQ(sys().link_file("\\TEXT.TXT", "\\TEXT.TXT.kvold.kvtmp"), code::ok);
    ASSERT_EQ(sys().rename_file("\\TEXT.TXT.kvold.kvtmp", "\\TEXT.TXT"), code::ok);
    EXPECT_EQ(get("\\TEXT.TXT"), "texts");
    if (sys().file_exists("\\TEXT.TXT.kvold.kvtmp")) {
        EXPECT_EQ(sys().delete_file("\\TEXT.TXT.kvold.kvtmp"), code::ok);
        EXPECT_EQ(get("\\TEXT.TXT"), "texts");
    }
}

}  // namespace
}  // namespace contract
