// A drive with a set free space behaves as a disk with that much room: the
// figure follows the files on the drive, and a write that does not fit is
// cut short as a full disk cuts it. Only a backend that can be given a
// figure runs these (the real calls cannot be told one: they skip).
// Windows fails a write that finds the disk full with 112; Wine over a full
// host disk reports the bytes that fitted as a short write (101). The
// program stops on either, with the whole records written counted.
#include <functional>

#include "tests/platform/contract/contract_fixture.h"

namespace contract {
namespace {

using platform::FileHandle;
using platform::OpenMode;
namespace code = platform::code;

constexpr std::uint32_t k_rec = 5;

class DriveBudget : public ContractTest {
protected:
    bool give(char drive, std::uint64_t bytes) { return env().set_free_space(drive, bytes); }
    std::uint64_t free_on(char drive) {
        std::uint64_t bytes = 12345;
        EXPECT_EQ(sys().free_space(drive, bytes), code::ok);
        return bytes;
    }
    platform::Result write_at(FileHandle f, std::int64_t record, const std::string& bytes, std::uint32_t& done) {
        if (platform::Result rc = sys().seek(f, record)) return rc;
        return sys().write(f, bytes.data(), static_cast<std::uint32_t>(bytes.size() / k_rec), done);
    }
};

// Each step changes the files of the drive; the figure after it is the
// budget less every byte the drive's files hold beyond what they held.
TEST_F(DriveBudget, TheFigureFollowsTheFilesOfTheDrive) {
    if (!give(env().main_drive(), 1000)) GTEST_SKIP() << "cannot set free space";
    FileHandle a;
    std::uint32_t done = 0;
    struct Step {
        const char* what;
        std::function<platform::Result()> act;
        std::uint64_t free_after;
    };
    const Step steps[] = {
        {"a new empty file costs nothing", [&] { return sys().create_file("\\a.dat", k_rec, a); }, 1000},
        {"four records", [&] { return write_at(a, 0, "AAAAABBBBBCCCCCDDDDD", done); }, 980},
        {"a rewrite inside the file", [&] { return write_at(a, 1, "xxxxx", done); }, 980},
        {"a write that reaches past the end", [&] { return write_at(a, 3, "yyyyyzzzzz", done); }, 975},
        {"a write beyond a gap pays for the gap", [&] { return write_at(a, 10, "ggggg", done); }, 945},
        {"closing changes nothing", [&] { return sys().close(a); }, 945},
        {"a second file", [&] { return put("\\b.dat", std::string(100, 'b')); }, 845},
        {"a truncating creation gives the old contents back",
         [&] {
             platform::Result rc = sys().create_file("\\A.DAT", k_rec, a);
             if (rc == code::ok) rc = sys().close(a);
             return rc;
         },
         900},
        {"a deletion gives the file back", [&] { return sys().delete_file("\\b.dat"); }, 1000},
        {"a rename in the drive changes nothing",
         [&] {
             platform::Result rc = put("\\c.dat", std::string(40, 'c'));
             if (rc == code::ok) rc = sys().rename_file("\\c.dat", "\\d.dat");
             return rc;
         },
         960},
        {"a rename over a file gives the replaced one back",
         [&] {
             platform::Result rc = put("\\e.dat", std::string(10, 'e'));
             if (rc == code::ok) rc = sys().rename_file("\\e.dat", "\\d.dat");
             return rc;
         },
         990},
        {"a file on the other drive costs this one nothing", [&] { return put(there() + "\\f.dat", "ffff"); }, 990},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(s.act(), code::ok) << s.what;
        EXPECT_EQ(free_on(env().main_drive()), s.free_after) << s.what;
        EXPECT_EQ(free_on(0), s.free_after) << s.what << " (the current drive)";
    }
    EXPECT_EQ(get("\\d.dat"), std::string(10, 'e'));
}

// 12 bytes of room, 4 records of 5 wanted: two whole records and two bytes
// of the third reach the disk; the answer is 112 with 2 records done, and
// the position stays behind the last whole record.
TEST_F(DriveBudget, AWriteThatDoesNotFitIsCutShortWith112) {
    FileHandle f;
    ASSERT_EQ(sys().create_file("\\full.dat", k_rec, f), code::ok);
    if (!give(env().main_drive(), 2 * k_rec + 2)) GTEST_SKIP() << "cannot fill a drive";
    std::uint32_t done = 99;
    EXPECT_EQ(sys().write(f, "AAAAABBBBBCCCCCDDDDD", 4, done), code::disk_full);
    EXPECT_EQ(done, 2u);
    std::int64_t pos = -1;
    ASSERT_EQ(sys().position(f, pos), code::ok);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(free_on(env().main_drive()), 0u);

    // A full disk takes nothing more, however small.
    done = 99;
    EXPECT_EQ(sys().write(f, "CCCCC", 1, done), code::disk_full);
    EXPECT_EQ(done, 0u);
    // What the file holds may still be rewritten.
    EXPECT_EQ(write_at(f, 0, "aaaaa", done), code::ok);
    EXPECT_EQ(done, 1u);
    ASSERT_EQ(sys().close(f), code::ok);
    EXPECT_EQ(get("\\full.dat"), "aaaaaBBBBBCC");

    // Room made by a deletion is there for the next write.
    ASSERT_EQ(sys().create_file("\\full.dat", k_rec, f), code::ok);  // gives its 12 bytes back
    EXPECT_EQ(free_on(env().main_drive()), 12u);
    EXPECT_EQ(sys().write(f, "AAAAABBBBB", 2, done), code::ok);
    EXPECT_EQ(free_on(env().main_drive()), 2u);
    ASSERT_EQ(sys().close(f), code::ok);
}

// The other drive keeps its own figure; a full one leaves the other writable.
TEST_F(DriveBudget, EachDriveHasItsOwnBudget) {
    if (!give(env().main_drive(), 0) || !give(env().other_drive(), 50)) GTEST_SKIP() << "cannot set free space";
    EXPECT_EQ(put("\\x.dat", "x"), code::disk_full);
    EXPECT_EQ(put(there() + "\\x.dat", std::string(30, 'x')), code::ok);
    EXPECT_EQ(free_on(env().main_drive()), 0u);
    EXPECT_EQ(free_on(env().other_drive()), 20u);
    EXPECT_EQ(put(there() + "\\y.dat", std::string(30, 'y')), code::disk_full);
    EXPECT_EQ(get(there() + "\\y.dat"), std::string(20, 'y'));
    EXPECT_EQ(free_on(env().other_drive()), 0u);
}

}  // namespace
}  // namespace contract
