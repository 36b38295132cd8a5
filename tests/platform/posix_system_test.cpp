// What the simulated machine adds beyond the shared contract: how names map
// onto the host, the kept attributes, the overrides and the real mutexes.
#include "platform/posix/posix_system.h"

#include <sys/wait.h>
#include <unistd.h>

#include "base/cp1252.h"
#include "tests/platform/temp_drives.h"

namespace platform::testing {
namespace {

using posix::PosixConfig;
using posix::PosixSystem;

class Posix : public TempDrives {};

TEST_F(Posix, HostNamesAreTheUtf8FormOfTheCodePageNames) {
    const std::string guide = base::utf8_literal("Ratgeber für Vereinsbuchführung.pdf");
    ASSERT_EQ(sys().create_directory("\\WKORVELTD"), code::ok);
    ASSERT_EQ(put(sys(), "\\WKORVELTD\\" + guide, "pdf"), code::ok);
    EXPECT_EQ(host_read(c_ + "/WKORVELTD/Ratgeber für Vereinsbuchführung.pdf"), "pdf");

    std::string host;
    ASSERT_EQ(sys().host_path_of(base::utf8_literal("\\wkorveltd\\RATGEBER FÜR VEREINSBUCHFÜHRUNG.PDF"), host),
              code::ok);
    EXPECT_EQ(host, c_ + "/WKORVELTD/Ratgeber für Vereinsbuchführung.pdf");
}

TEST_F(Posix, ExistingHostNamesAreFoundWithoutRegardToCase) {
    std::filesystem::create_directories(c_ + "/WKORVELTD/Sem");
    host_write(c_ + "/WKORVELTD/Sem/STAMM.DAT", "upper");
    host_write(c_ + "/größe.txt", "sz");
    EXPECT_EQ(get(sys(), "\\wkorveltd\\SEM\\stamm.dat"), "upper");
    EXPECT_EQ(get(sys(), base::utf8_literal("\\GRÖßE.TXT")), "sz");  // ß has no upper case of its own

    // A new file is created with the name as written, in the folder as found.
    ASSERT_EQ(put(sys(), "\\WKORVELTD\\SEM\\Neu.Dat", "new"), code::ok);
    EXPECT_EQ(host_read(c_ + "/WKORVELTD/Sem/Neu.Dat"), "new");
}

TEST_F(Posix, ExactSpellingWinsOverACaseVariant) {
    host_write(c_ + "/a.txt", "lower");
    host_write(c_ + "/A.TXT", "upper");
    EXPECT_EQ(get(sys(), "\\a.txt"), "lower");
    EXPECT_EQ(get(sys(), "\\A.TXT"), "upper");
    EXPECT_EQ(get(sys(), "\\a.TXT"), "upper");  // no exact one: the first in byte order
}

TEST_F(Posix, HostNamesWithoutACodePageFormAreNotListed) {
    host_write(c_ + "/日本.txt", "x");
    host_write(c_ + "/bad\xff.txt", "x");
    host_write(c_ + "/ok.txt", "x");
    std::vector<DirEntry> found;
    ASSERT_EQ(sys().find_files("\\*.txt", 0, found), code::ok);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "ok.txt");
}

TEST_F(Posix, InvalidNamesAnswer123) {
    const char* paths[] = {"\\a<b.dat", "\\x?.dat", "\\st*.dat", "C:\\a:b", "\\a\"b", "\\tab\there"};
    for (const char* p : paths) {
        FileHandle f;
        EXPECT_EQ(sys().create_file(p, 1, f), code::invalid_name) << p;
    }
}

TEST_F(Posix, FolderListingHoldsDotEntriesBelowTheRootOnly) {
    ASSERT_EQ(sys().create_directory("\\SUB"), code::ok);
    std::vector<DirEntry> found;
    ASSERT_EQ(sys().find_files("\\SUB\\*", attr::directory, found), code::ok);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, ".");
    EXPECT_EQ(found[1].name, "..");
    ASSERT_EQ(sys().find_files("\\*", attr::directory, found), code::ok);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "SUB");
    // Entries that exist but are all left out by the mask: no more files.
    EXPECT_EQ(sys().find_files("\\*", 0, found), code::no_more_files);
}

TEST_F(Posix, AttributesSurviveInTheHostFileSystem) {
    ASSERT_EQ(sys().create_directory("\\WKORVELTD"), code::ok);
    ASSERT_EQ(put(sys(), "\\f.dat", "x"), code::ok);
    ASSERT_EQ(sys().set_attributes("\\WKORVELTD", attr::hidden | attr::system), code::ok);
    ASSERT_EQ(sys().set_attributes("\\F.DAT", attr::read_only), code::ok);
    EXPECT_EQ(std::filesystem::status(c_ + "/f.dat").permissions() &
                  (std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                   std::filesystem::perms::others_write),
              std::filesystem::perms::none);

    PosixSystem fresh(config());  // another run on the same drives sees them
    std::uint32_t bits = 0;
    ASSERT_EQ(fresh.get_attributes("\\wkorveltd", bits), code::ok);
    EXPECT_EQ(bits, attr::directory | attr::hidden | attr::system);
    ASSERT_EQ(fresh.get_attributes("\\f.dat", bits), code::ok);
    EXPECT_EQ(bits, attr::archive | attr::read_only);

    ASSERT_EQ(fresh.set_attributes("\\WKORVELTD", 0), code::ok);
    ASSERT_EQ(fresh.set_attributes("\\f.dat", 0), code::ok);
    ASSERT_EQ(sys().get_attributes("\\wkorveltd", bits), code::ok);
    EXPECT_EQ(bits, attr::directory);
    FileHandle f;
    ASSERT_EQ(sys().open_file("\\f.dat", OpenMode::read_write, 1, f), code::ok);
    sys().close(f);
    EXPECT_EQ(sys().set_attributes("\\none", attr::hidden), code::file_not_found);
}

// Windows makes files in a read-only folder; the mark is kept beside hidden
// and system, and the host folder stays writable for any user.
TEST_F(Posix, AReadOnlyFolderIsAMarkOnly) {
    ASSERT_EQ(sys().create_directory("\\EXPORT"), code::ok);
    ASSERT_EQ(sys().set_attributes("\\EXPORT", attr::read_only | attr::hidden), code::ok);
    EXPECT_NE(std::filesystem::status(c_ + "/EXPORT").permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
    PosixSystem fresh(config());
    std::uint32_t bits = 0;
    ASSERT_EQ(fresh.get_attributes("\\export", bits), code::ok);
    EXPECT_EQ(bits, attr::directory | attr::read_only | attr::hidden);
    ASSERT_EQ(put(fresh, "\\EXPORT\\liste.txt", "x"), code::ok);
    ASSERT_EQ(fresh.set_attributes("\\EXPORT", 0), code::ok);
    ASSERT_EQ(sys().get_attributes("\\EXPORT", bits), code::ok);
    EXPECT_EQ(bits, attr::directory);
}

TEST_F(Posix, FreeSpaceBudgetTakesGrowthButNotRewrites) {
    ASSERT_EQ(put(sys(), "\\f.dat", "0123456789"), code::ok);
    sys().set_free_space('c', 0);
    FileHandle f;
    ASSERT_EQ(sys().open_file("\\f.dat", OpenMode::read_write, 5, f), code::ok);
    std::uint32_t done = 0;
    EXPECT_EQ(sys().write(f, "abcdeABCDE", 2, done), code::ok);  // within the file: no new space needed
    EXPECT_EQ(sys().write(f, "xxxxx", 1, done), code::disk_full);
    EXPECT_EQ(done, 0u);
    sys().close(f);
    EXPECT_EQ(host_read(c_ + "/f.dat"), "abcdeABCDE");

    sys().clear_free_space('C');
    std::uint64_t bytes = 0;
    ASSERT_EQ(sys().free_space('C', bytes), code::ok);
    EXPECT_GT(bytes, 0u);
}

// The simulated drives may share a host file system, so a file can change
// drives by a rename: its bytes leave one budget and enter the other, and
// a drive without room for it refuses the move as a full disk.
TEST_F(Posix, ARenameToAnotherDriveMovesTheFileBetweenBudgets) {
    ASSERT_EQ(put(sys(), "C:\\big.dat", std::string(300, 'b')), code::ok);
    sys().set_free_space('C', 1000);
    sys().set_free_space('D', 299);
    EXPECT_EQ(sys().rename_file("C:\\big.dat", "D:\\big.dat"), code::disk_full);
    EXPECT_TRUE(sys().file_exists("C:\\big.dat"));
    EXPECT_FALSE(sys().file_exists("D:\\big.dat"));

    ASSERT_EQ(put(sys(), "D:\\old.dat", std::string(10, 'o')), code::ok);  // 289 left on D
    sys().set_free_space('D', 290);
    // Replacing a file of 10 bytes needs 290 more.
    ASSERT_EQ(sys().rename_file("C:\\big.dat", "D:\\OLD.DAT"), code::ok);
    std::uint64_t c = 0, d = 0;
    ASSERT_EQ(sys().free_space('C', c), code::ok);
    ASSERT_EQ(sys().free_space('D', d), code::ok);
    EXPECT_EQ(c, 1300u);
    EXPECT_EQ(d, 0u);
    EXPECT_EQ(host_read(d_ + "/old.dat"), std::string(300, 'b'));
}

// Another name of the same host file keeps the bytes in use.
TEST_F(Posix, DeletingOneOfTwoHostLinksFreesNothing) {
    ASSERT_EQ(put(sys(), "\\a.dat", std::string(50, 'a')), code::ok);
    ASSERT_EQ(::link((c_ + "/a.dat").c_str(), (c_ + "/b.dat").c_str()), 0);
    sys().set_free_space('C', 100);
    ASSERT_EQ(sys().delete_file("\\a.dat"), code::ok);
    std::uint64_t bytes = 0;
    ASSERT_EQ(sys().free_space('C', bytes), code::ok);
    EXPECT_EQ(bytes, 100u);
    ASSERT_EQ(sys().delete_file("\\b.dat"), code::ok);
    ASSERT_EQ(sys().free_space('C', bytes), code::ok);
    EXPECT_EQ(bytes, 150u);
}

// A second name made by link_file takes no room; the bytes come free only
// when the last name goes, whether deleted or replaced by a rename.
TEST_F(Posix, LinksShareTheBudgetOfOneFile) {
    ASSERT_EQ(put(sys(), "\\KORVELT.EXE", std::string(40, 'o')), code::ok);
    ASSERT_EQ(put(sys(), "\\KORVELT.EXE.kvtmp", std::string(60, 'n')), code::ok);
    sys().set_free_space('C', 100);
    ASSERT_EQ(sys().link_file("\\KORVELT.EXE", "\\KORVELT.EXE.kvold.kvtmp"), code::ok);
    std::uint64_t bytes = 0;
    ASSERT_EQ(sys().free_space('C', bytes), code::ok);
    EXPECT_EQ(bytes, 100u);
    ASSERT_EQ(sys().rename_file("\\KORVELT.EXE.kvtmp", "\\KORVELT.EXE"), code::ok);
    ASSERT_EQ(sys().free_space('C', bytes), code::ok);
    EXPECT_EQ(bytes, 100u);  // the old file still has its second name
    ASSERT_EQ(sys().delete_file("\\KORVELT.EXE.kvold.kvtmp"), code::ok);
    ASSERT_EQ(sys().free_space('C', bytes), code::ok);
    EXPECT_EQ(bytes, 140u);
}

// Windows links within one volume only, and not at all on FAT; renaming one
// name onto the other of the same file leaves the target name alone, as
// NTFS does (rename(2) keeps both).
TEST_F(Posix, LinksStayOnTheirDriveAndADriveCanHaveNone) {
    ASSERT_EQ(put(sys(), "C:\\a.dat", "a"), code::ok);
    EXPECT_EQ(sys().link_file("C:\\a.dat", "D:\\a.dat"), code::not_same_device);
    EXPECT_FALSE(sys().file_exists("D:\\a.dat"));
    sys().set_no_hard_links('c', true);
    EXPECT_EQ(sys().link_file("C:\\a.dat", "C:\\b.dat"), code::invalid_function);
    EXPECT_FALSE(sys().file_exists("C:\\b.dat"));
    sys().set_no_hard_links('C', false);
    ASSERT_EQ(sys().link_file("C:\\a.dat", "C:\\b.dat"), code::ok);
    ASSERT_EQ(sys().set_attributes("C:\\a.dat", attr::hidden), code::ok);
    std::uint32_t bits = 0;
    ASSERT_EQ(sys().get_attributes("C:\\b.dat", bits), code::ok);
    EXPECT_EQ(bits & attr::hidden, attr::hidden);
    ASSERT_EQ(sys().rename_file("C:\\b.dat", "C:\\A.DAT"), code::ok);
    EXPECT_FALSE(sys().file_exists("C:\\b.dat"));
    EXPECT_EQ(host_read(c_ + "/a.dat"), "a");
}

TEST_F(Posix, NotReadyReachesOpenFilesAndMissingMedia) {
    ASSERT_EQ(put(sys(), "D:\\f.dat", "abc"), code::ok);
    FileHandle f;
    ASSERT_EQ(sys().open_file("D:\\f.dat", OpenMode::read_write, 1, f), code::ok);
    sys().set_not_ready('d', true);
    char buf[3];
    std::uint32_t done = 0;
    EXPECT_EQ(sys().read(f, buf, 3, done), code::not_ready);
    EXPECT_EQ(sys().write(f, "z", 1, done), code::not_ready);
    sys().set_not_ready('D', false);
    EXPECT_EQ(sys().read(f, buf, 3, done), code::ok);
    sys().close(f);

    // A drive whose folder is gone behaves as a drive without its medium.
    PosixConfig cfg = config();
    cfg.drives['E'] = root_ + "/not-there";
    PosixSystem with_e(cfg);
    std::uint64_t bytes = 0;
    EXPECT_EQ(with_e.free_space('E', bytes), code::not_ready);
    EXPECT_EQ(with_e.create_directory("E:\\X"), code::not_ready);
}

TEST_F(Posix, WrittenRecordsAreOnTheHostBeforeTheClose) {
    FileHandle f;
    ASSERT_EQ(sys().create_file("\\crash.dat", 4, f), code::ok);
    std::uint32_t done = 0;
    ASSERT_EQ(sys().write(f, "AAAABBBB", 2, done), code::ok);
    EXPECT_EQ(host_read(c_ + "/crash.dat"), "AAAABBBB");
    sys().close(f);
}

TEST_F(Posix, TornTrailingRecordIsNeitherCountedNorConsumed) {
    host_write(c_ + "/torn.dat", "AAAABB");  // what a crash in the middle of a record leaves
    FileHandle f;
    ASSERT_EQ(sys().open_file("\\torn.dat", OpenMode::read_write, 4, f), code::ok);
    char buf[8];
    std::uint32_t done = 0;
    EXPECT_EQ(sys().read(f, buf, 2, done), code::read_past_end);
    EXPECT_EQ(done, 1u);
    std::int64_t pos = -1;
    ASSERT_EQ(sys().position(f, pos), code::ok);
    EXPECT_EQ(pos, 1);
    // The next record written replaces the torn one instead of following it.
    ASSERT_EQ(sys().write(f, "CCCC", 1, done), code::ok);
    sys().close(f);
    EXPECT_EQ(host_read(c_ + "/torn.dat"), "AAAACCCC");
}

TEST_F(Posix, RenameCanChangeTheCaseOfAName) {
    ASSERT_EQ(put(sys(), "\\name.dat", "n"), code::ok);
    ASSERT_EQ(sys().rename_file("\\name.dat", "\\NAME.DAT"), code::ok);
    EXPECT_EQ(host_read(c_ + "/NAME.DAT"), "n");
    EXPECT_FALSE(std::filesystem::exists(c_ + "/name.dat"));
}

TEST_F(Posix, MutexesAreSharedByMachinesOverTheSameDrives) {
    PosixConfig a = config(), other = config();
    a.mutex_folder.clear();  // the default: derived from the drive map
    other.mutex_folder.clear();
    other.drives['C'] = d_;
    PosixSystem one(a), same(a), elsewhere(other);
    EXPECT_EQ(one.mutex_folder(), same.mutex_folder());
    EXPECT_NE(one.mutex_folder(), elsewhere.mutex_folder());

    MutexHandle m1, m2, m3;
    bool existed = true;
    ASSERT_EQ(one.create_mutex("KORVELT.EXE", true, m1, existed), code::ok);
    EXPECT_FALSE(existed);
    ASSERT_EQ(same.create_mutex("KORVELT.EXE", true, m2, existed), code::ok);
    EXPECT_TRUE(existed);
    ASSERT_EQ(elsewhere.create_mutex("KORVELT.EXE", true, m3, existed), code::ok);
    EXPECT_FALSE(existed);
    one.close_mutex(m1);
    same.close_mutex(m2);
    elsewhere.close_mutex(m3);
    std::error_code ec;
    std::filesystem::remove_all(one.mutex_folder(), ec);
    std::filesystem::remove_all(elsewhere.mutex_folder(), ec);
}

TEST_F(Posix, MutexOfAProcessThatDiedIsFreeAgain) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        PosixSystem child(config());
        MutexHandle m;
        bool existed = false;
        child.create_mutex("QUENDA.EXE", true, m, existed);
        ::_exit(existed ? 1 : 0);  // ends without closing the handle
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    MutexHandle m;
    bool existed = true;
    ASSERT_EQ(sys().create_mutex("QUENDA.EXE", true, m, existed), code::ok);
    EXPECT_FALSE(existed);

    MutexHandle unnamed1, unnamed2;
    ASSERT_EQ(sys().create_mutex("", true, unnamed1, existed), code::ok);
    ASSERT_EQ(sys().create_mutex("", true, unnamed2, existed), code::ok);
    EXPECT_FALSE(existed);  // nameless mutexes are always new
    sys().close_mutex(m);
}

TEST_F(Posix, ProcessServicesAreRecorded) {
    sys().beep(440, 100);
    sys().beep(880, 50);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{440, 100}, {880, 50}};
    EXPECT_EQ(sys().beeps(), expected);

    EXPECT_EQ(sys().set_error_mode(sem_failcriticalerrors), 0u);
    EXPECT_EQ(sys().set_error_mode(0), sem_failcriticalerrors);
    EXPECT_EQ(sys().error_mode(), 0u);

    sys().set_tick_count(1000);
    std::uint32_t t = sys().tick_count();
    EXPECT_GE(t, 1000u);
    EXPECT_LT(t, 1000u + 60'000u);

    try {
        sys().exit_process(7);
        FAIL() << "exit_process returned";
    } catch (const ProcessExit& e) {
        EXPECT_EQ(e.code, 7);
    }
}

}  // namespace
}  // namespace platform::testing
