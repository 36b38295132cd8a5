// Files of fixed-size records and their result codes.
#include <cstring>

#include "tests/platform/contract/contract_fixture.h"

namespace contract {
namespace {

using platform::DirEntry;
using platform::FileHandle;
using platform::OpenMode;
using platform::Result;
namespace code = platform::code;
namespace attr = platform::attr;

constexpr std::uint32_t k_rec = 5;

class RecordFiles : public ContractTest {
protected:
    // "AAAAABBBBB..." : record i is five times the letter 'A' + i.
    static std::string records(int n, char first = 'A') {
        std::string s;
        for (int i = 0; i < n; ++i) s += std::string(k_rec, static_cast<char>(first + i));
        return s;
    }
};

TEST_F(RecordFiles, WriteSeekReadCountsWholeRecords) {
    FileHandle f;
    ASSERT_EQ(sys().create_file("\\data.dat", k_rec, f), code::ok);
    const std::string four = records(4);
    std::uint32_t done = 99;
    ASSERT_EQ(sys().write(f, four.data(), 4, done), code::ok);
    EXPECT_EQ(done, 4u);

    std::int64_t n = 0, pos = 0;
    std::uint64_t bytes = 0;
    ASSERT_EQ(sys().file_size(f, n), code::ok);
    EXPECT_EQ(n, 4);
    ASSERT_EQ(sys().file_bytes(f, bytes), code::ok);
    EXPECT_EQ(bytes, 20u);
    ASSERT_EQ(sys().position(f, pos), code::ok);
    EXPECT_EQ(pos, 4);

    ASSERT_EQ(sys().seek(f, 1), code::ok);
    char buf[2 * k_rec] = {};
    ASSERT_EQ(sys().read(f, buf, 2, done), code::ok);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(std::string(buf, sizeof buf), "BBBBBCCCCC");
    ASSERT_EQ(sys().position(f, pos), code::ok);
    EXPECT_EQ(pos, 3);
    bool at_end = true;
    ASSERT_EQ(sys().eof(f, at_end), code::ok);
    EXPECT_FALSE(at_end);
    ASSERT_EQ(sys().read(f, buf, 1, done), code::ok);
    ASSERT_EQ(sys().eof(f, at_end), code::ok);
    EXPECT_TRUE(at_end);
    EXPECT_EQ(sys().close(f), code::ok);
}

TEST_F(RecordFiles, ReadPastTheEndAnswers100WithTheRecordsThatCame) {
    // Two whole records and two bytes of a third: the torn one is no record.
    ASSERT_EQ(put("\\short.dat", records(2) + "CC"), code::ok);
    FileHandle f;
    ASSERT_EQ(sys().open_file("\\short.dat", OpenMode::read_only, k_rec, f), code::ok);
    std::int64_t n = 0;
    ASSERT_EQ(sys().file_size(f, n), code::ok);
    EXPECT_EQ(n, 2);
    char buf[3 * k_rec] = {};
    std::uint32_t done = 99;
    EXPECT_EQ(sys().read(f, buf, 3, done), code::read_past_end);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(std::string(buf, 2 * k_rec), records(2));
    bool at_end = false;
    ASSERT_EQ(sys().eof(f, at_end), code::ok);
    EXPECT_TRUE(at_end);
    EXPECT_EQ(sys().read(f, buf, 1, done), code::read_past_end);
    EXPECT_EQ(done, 0u);
    sys().close(f);

    ASSERT_EQ(put("\\empty.dat", ""), code::ok);
    ASSERT_EQ(sys().open_file("\\empty.dat", OpenMode::read_only, k_rec, f), code::ok);
    ASSERT_EQ(sys().eof(f, at_end), code::ok);
    EXPECT_TRUE(at_end);
    EXPECT_EQ(sys().read(f, buf, 1, done), code::read_past_end);
    EXPECT_EQ(done, 0u);
    sys().close(f);
}

TEST_F(RecordFiles, ReadWriteOpenOverwritesInPlace) {
    ASSERT_EQ(put("\\rw.dat", records(3)), code::ok);
    FileHandle f;
    ASSERT_EQ(sys().open_file("\\RW.DAT", OpenMode::read_write, k_rec, f), code::ok);
    ASSERT_EQ(sys().seek(f, 1), code::ok);
    std::uint32_t done = 0;
    ASSERT_EQ(sys().write(f, "xxxxx", 1, done), code::ok);
    ASSERT_EQ(sys().seek(f, 3), code::ok);  // appending at the end
    ASSERT_EQ(sys().write(f, "yyyyy", 1, done), code::ok);
    ASSERT_EQ(sys().close(f), code::ok);
    EXPECT_EQ(get("\\rw.dat"), "AAAAAxxxxxCCCCCyyyyy");
}

TEST_F(RecordFiles, ReadOnlyOpenRefusesWritesAndKeepsTheFile) {
    ASSERT_EQ(put("\\ro.dat", records(2)), code::ok);
    FileHandle f;
    ASSERT_EQ(sys().open_file("\\ro.dat", OpenMode::read_only, k_rec, f), code::ok);
    std::uint32_t done = 99;
    EXPECT_EQ(sys().write(f, "xxxxx", 1, done), code::access_denied);
    EXPECT_EQ(done, 0u);
    sys().close(f);
    EXPECT_EQ(get("\\ro.dat"), records(2));
}

TEST_F(RecordFiles, CreateEmptiesAnExistingFile) {
    ASSERT_EQ(put("\\old.dat", records(3)), code::ok);
    FileHandle f;
    ASSERT_EQ(sys().create_file("\\OLD.DAT", k_rec, f), code::ok);
    std::int64_t n = -1;
    ASSERT_EQ(sys().file_size(f, n), code::ok);
    EXPECT_EQ(n, 0);
    std::uint32_t done = 0;
    ASSERT_EQ(sys().write(f, "zzzzz", 1, done), code::ok);
    sys().close(f);
    EXPECT_EQ(get("\\old.dat"), "zzzzz");
}

TEST_F(RecordFiles, OpenAndDeleteAnswerTheWindowsCodes) {
    ASSERT_EQ(sys().create_directory("\\DIR"), code::ok);
    ASSERT_EQ(put("\\locked.dat", "x"), code::ok);
    if (!env().set_attributes("\\locked.dat", attr::read_only)) GTEST_SKIP() << "no attributes";

    struct Case {
        const char* what;
        std::string path;
        OpenMode mode;
        Result expected;
    };
    const Case cases[] = {
        {"missing file", "\\DIR\\none.dat", OpenMode::read_only, code::file_not_found},
        {"missing folder", "\\NODIR\\none.dat", OpenMode::read_only, code::path_not_found},
        {"missing drive", drive(env().missing_drive()) + "\\x.dat", OpenMode::read_only, code::path_not_found},
        {"folder as file", "\\DIR", OpenMode::read_only, code::access_denied},
        {"read-only file for writing", "\\locked.dat", OpenMode::read_write, code::access_denied},
        {"read-only file for reading", "\\locked.dat", OpenMode::read_only, code::ok},
    };
    for (const auto& c : cases) {
        FileHandle f;
        EXPECT_EQ(sys().open_file(c.path, c.mode, k_rec, f), c.expected) << c.what;
        EXPECT_EQ(f.valid(), c.expected == code::ok) << c.what;
        if (f.valid()) sys().close(f);
    }

    FileHandle f;
    EXPECT_EQ(sys().create_file("\\NODIR\\new.dat", k_rec, f), code::path_not_found);
    EXPECT_EQ(sys().create_file("\\locked.dat", k_rec, f), code::access_denied);
    EXPECT_EQ(sys().delete_file("\\DIR\\none.dat"), code::file_not_found);
    EXPECT_EQ(sys().delete_file("\\NODIR\\none.dat"), code::path_not_found);
    EXPECT_EQ(sys().delete_file("\\locked.dat"), code::access_denied);
    EXPECT_EQ(get("\\locked.dat"), "x");
    env().set_attributes("\\locked.dat", 0);  // let the drive be cleared
}

TEST_F(RecordFiles, DeleteRemovesTheFileAndExistenceMeansPlainFiles) {
    ASSERT_EQ(put("\\gone.dat", "x"), code::ok);
    ASSERT_EQ(sys().create_directory("\\FOLDER"), code::ok);
    EXPECT_TRUE(sys().file_exists("\\GONE.DAT"));
    EXPECT_FALSE(sys().file_exists("\\FOLDER"));
    EXPECT_EQ(sys().delete_file("\\gone.dat"), code::ok);
    EXPECT_FALSE(sys().file_exists("\\gone.dat"));
    FileHandle f;
    EXPECT_EQ(sys().open_file("\\gone.dat", OpenMode::read_only, 1, f), code::file_not_found);
}

TEST_F(RecordFiles, RenameReplacesAnExistingTarget) {
    ASSERT_EQ(put("\\new.tmp", "new"), code::ok);
    ASSERT_EQ(put("\\stamm.dat", "old"), code::ok);
    ASSERT_EQ(sys().rename_file("\\new.tmp", "\\STAMM.DAT"), code::ok);
    EXPECT_EQ(get("\\stamm.dat"), "new");
    EXPECT_FALSE(sys().file_exists("\\new.tmp"));
    EXPECT_EQ(sys().rename_file("\\new.tmp", "\\x.dat"), code::file_not_found);
}

// What the install relies on when it puts its new files in place: a
// read-only file moves aside but is not replaced; a file another program
// holds neither moves nor is replaced; a refused rename changes nothing;
// set_attributes takes the read-only bit away so the file can go.
TEST_F(RecordFiles, RenameAroundReadOnlyAndHeldFiles) {
    ASSERT_EQ(put("\\KORVELT.EXE", "old"), code::ok);
    ASSERT_EQ(put("\\KORVELT.EXE.kvtmp", "new"), code::ok);
    if (!env().set_attributes("\\KORVELT.EXE", attr::read_only)) GTEST_SKIP() << "no read-only files";

    EXPECT_EQ(sys().rename_file("\\KORVELT.EXE.kvtmp", "\\KORVELT.EXE"), code::access_denied);
    EXPECT_EQ(get("\\KORVELT.EXE"), "old");
    EXPECT_EQ(get("\\KORVELT.EXE.kvtmp"), "new");

    // Aside it goes, keeping its bit; then the new one takes its name.
    ASSERT_EQ(sys().rename_file("\\korvelt.exe", "\\KORVELT.EXE.kvold.kvtmp"), code::ok);
    ASSERT_EQ(sys().rename_file("\\KORVELT.EXE.kvtmp", "\\KORVELT.EXE"), code::ok);
    EXPECT_EQ(get("\\KORVELT.EXE"), "new");
    EXPECT_EQ(sys().delete_file("\\KORVELT.EXE.kvold.kvtmp"), code::access_denied);
    std::vector<DirEntry> found;
    ASSERT_EQ(sys().find_files("\\*.kvtmp", attr::hidden | attr::system, found), code::ok);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].attributes & attr::read_only, attr::read_only);
    EXPECT_EQ(sys().set_attributes("\\KORVELT.EXE.kvold.kvtmp", 0), code::ok);
    EXPECT_EQ(sys().delete_file("\\KORVELT.EXE.kvold.kvtmp"), code::ok);
    EXPECT_EQ(sys().set_attributes("\\gone.dat", 0), code::file_not_found);

    // set_attributes sets hidden too, and a search without the bit passes it over.
    ASSERT_EQ(sys().set_attributes("\\KORVELT.EXE", attr::hidden), code::ok);
    EXPECT_NE(sys().find_files("\\KORVELT.EXE", 0, found), code::ok);
    EXPECT_TRUE(found.empty());
    ASSERT_EQ(sys().find_files("\\KORVELT.EXE", attr::hidden, found), code::ok);
    EXPECT_EQ(found.at(0).attributes & (attr::hidden | attr::read_only), attr::hidden);
    ASSERT_EQ(sys().set_attributes("\\KORVELT.EXE", 0), code::ok);

    // Held by another program (a viewer): it does not move, and the new file stays where it was.
    ASSERT_EQ(put("\\Handbuch.pdf", "old"), code::ok);
    ASSERT_EQ(put("\\Handbuch.pdf.kvtmp", "new"), code::ok);
    {
        auto held = env().hold_in_use("\\Handbuch.pdf");
        if (!held) GTEST_SKIP() << "cannot hold a file";
        EXPECT_EQ(sys().rename_file("\\Handbuch.pdf", "\\Handbuch.pdf.kvold.kvtmp"), code::sharing_violation);
        EXPECT_NE(sys().rename_file("\\Handbuch.pdf.kvtmp", "\\Handbuch.pdf"), code::ok);
        EXPECT_FALSE(sys().file_exists("\\Handbuch.pdf.kvold.kvtmp"));
    }
    EXPECT_EQ(get("\\Handbuch.pdf"), "old");
    EXPECT_EQ(get("\\Handbuch.pdf.kvtmp"), "new");
}

TEST_F(RecordFiles, ClosedHandleAnswers103) {
    FileHandle f;
    ASSERT_EQ(sys().create_file("\\c.dat", k_rec, f), code::ok);
    ASSERT_EQ(sys().close(f), code::ok);
    char buf[k_rec];
    std::uint32_t done = 0;
    EXPECT_EQ(sys().read(f, buf, 1, done), code::file_not_open);
    EXPECT_EQ(sys().write(f, buf, 1, done), code::file_not_open);
    EXPECT_EQ(sys().seek(f, 0), code::file_not_open);
    EXPECT_EQ(sys().close(f), code::file_not_open);
}

TEST_F(RecordFiles, FileInUseAnswers32UntilReleased) {
    ASSERT_EQ(put("\\WKORVELTD.pdf", "viewer has it"), code::ok);
    {
        auto held = env().hold_in_use("\\WKORVELTD.pdf");
        if (!held) GTEST_SKIP() << "cannot hold a file";
        FileHandle f;
        EXPECT_EQ(sys().open_file("\\wkorveltd.pdf", OpenMode::read_only, 1, f), code::sharing_violation);
        EXPECT_EQ(sys().create_file("\\WKORVELTD.pdf", 1, f), code::sharing_violation);
        EXPECT_EQ(sys().delete_file("\\WKORVELTD.pdf"), code::sharing_violation);
        EXPECT_FALSE(f.valid());
    }
    EXPECT_EQ(get("\\WKORVELTD.pdf"), "viewer has it");
    EXPECT_EQ(sys().delete_file("\\WKORVELTD.pdf"), code::ok);
}

// The program's own handles: a read-only open shares reading, a read-write
// open or a creation shares nothing, so Windows refuses the second access
// with 32 (an open file is not replaced by a rename: 5) and lets it through
// once the first handle is closed. The second access names the file in
// other letter case; it is the file that is open, not the spelling.
TEST_F(RecordFiles, OpenFilesShareOnlyReadingUntilClosed) {
    enum class Hold { read_only, read_write, created };
    enum class Act { open_read, open_write, create, remove, rename_away, replace };
    struct Case {
        Hold hold;
        Act act;
        Result expected;
    };
    const Case cases[] = {
        {Hold::read_only, Act::open_read, code::ok},
        {Hold::read_only, Act::open_write, code::sharing_violation},
        {Hold::read_only, Act::create, code::sharing_violation},
        {Hold::read_only, Act::remove, code::sharing_violation},
        {Hold::read_only, Act::rename_away, code::sharing_violation},
        {Hold::read_only, Act::replace, code::access_denied},
        {Hold::read_write, Act::open_read, code::sharing_violation},
        {Hold::read_write, Act::open_write, code::sharing_violation},
        {Hold::read_write, Act::create, code::sharing_violation},
        {Hold::read_write, Act::remove, code::sharing_violation},
        {Hold::read_write, Act::rename_away, code::sharing_violation},
        {Hold::read_write, Act::replace, code::access_denied},
        {Hold::created, Act::open_read, code::sharing_violation},
        {Hold::created, Act::open_write, code::sharing_violation},
        {Hold::created, Act::create, code::sharing_violation},
        {Hold::created, Act::remove, code::sharing_violation},
        {Hold::created, Act::rename_away, code::sharing_violation},
        {Hold::created, Act::replace, code::access_denied},
    };
    const std::string content = records(2);
    // The second access; a handle it opens is closed at once.
    auto act = [&](Act a) {
        FileHandle f;
        Result rc = code::ok;
        switch (a) {
            case Act::open_read: rc = sys().open_file("\\HELD.DAT", OpenMode::read_only, k_rec, f); break;
            case Act::open_write: rc = sys().open_file("\\HELD.DAT", OpenMode::read_write, k_rec, f); break;
            case Act::create: rc = sys().create_file("\\HELD.DAT", k_rec, f); break;
            case Act::remove: rc = sys().delete_file("\\HELD.DAT"); break;
            case Act::rename_away: rc = sys().rename_file("\\HELD.DAT", "\\moved.dat"); break;
            case Act::replace: rc = sys().rename_file("\\other.dat", "\\HELD.DAT"); break;
        }
        const bool opens = a == Act::open_read || a == Act::open_write || a == Act::create;
        EXPECT_EQ(f.valid(), opens && rc == code::ok);
        if (f.valid()) sys().close(f);
        return rc;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "hold " << static_cast<int>(c.hold) << ", act " << static_cast<int>(c.act));
        ASSERT_EQ(put("\\other.dat", "other"), code::ok);
        FileHandle held;
        if (c.hold == Hold::created) {
            ASSERT_EQ(sys().create_file("\\held.dat", k_rec, held), code::ok);
            std::uint32_t done = 0;
            ASSERT_EQ(sys().write(held, content.data(), 2, done), code::ok);
        } else {
            ASSERT_EQ(put("\\held.dat", content), code::ok);
            const OpenMode mode = c.hold == Hold::read_only ? OpenMode::read_only : OpenMode::read_write;
            ASSERT_EQ(sys().open_file("\\held.dat", mode, k_rec, held), code::ok);
        }

        EXPECT_EQ(act(c.act), c.expected);
        if (c.expected != code::ok) {
            // Refused: both files are as they were, and the holder still works.
            EXPECT_TRUE(sys().file_exists("\\other.dat"));
            EXPECT_FALSE(sys().file_exists("\\moved.dat"));
            char buf[k_rec] = {};
            std::uint32_t done = 0;
            ASSERT_EQ(sys().seek(held, 1), code::ok);
            EXPECT_EQ(sys().read(held, buf, 1, done), code::ok);
            EXPECT_EQ(std::string(buf, k_rec), content.substr(k_rec));
        }
        ASSERT_EQ(sys().close(held), code::ok);
        if (c.expected != code::ok) {
            EXPECT_EQ(get("\\held.dat"), content);
            EXPECT_EQ(get("\\other.dat"), "other");
            EXPECT_EQ(act(c.act), code::ok) << "once the holder is closed";
        }
        for (const char* name : {"\\held.dat", "\\other.dat", "\\moved.dat"}) {
            if (sys().file_exists(name)) {
                EXPECT_EQ(sys().delete_file(name), code::ok) << name;
            }
        }
    }
}

// Two readers read side by side, each at its own position.
TEST_F(RecordFiles, ReadOnlyOpensReadSideBySide) {
    ASSERT_EQ(put("\\shared.dat", records(3)), code::ok);
    FileHandle a, b;
    ASSERT_EQ(sys().open_file("\\shared.dat", OpenMode::read_only, k_rec, a), code::ok);
    ASSERT_EQ(sys().open_file("\\SHARED.DAT", OpenMode::read_only, k_rec, b), code::ok);
    char buf[k_rec] = {};
    std::uint32_t done = 0;
    ASSERT_EQ(sys().seek(b, 2), code::ok);
    ASSERT_EQ(sys().read(b, buf, 1, done), code::ok);
    EXPECT_EQ(std::string(buf, k_rec), "CCCCC");
    ASSERT_EQ(sys().read(a, buf, 1, done), code::ok);
    EXPECT_EQ(std::string(buf, k_rec), "AAAAA");
    EXPECT_EQ(sys().close(a), code::ok);
    EXPECT_EQ(sys().close(b), code::ok);
}

TEST_F(RecordFiles, WriteBeyondTheFreeSpaceAnswers112WithTheWholeRecordsWritten) {
    FileHandle f;
    ASSERT_EQ(sys().create_file("\\full.dat", k_rec, f), code::ok);
    if (!env().set_free_space(env().main_drive(), 2 * k_rec + 2)) GTEST_SKIP() << "cannot fill a drive";
    const std::string four = records(4);
    std::uint32_t done = 99;
    EXPECT_EQ(sys().write(f, four.data(), 4, done), code::disk_full);
    EXPECT_EQ(done, 2u);
    sys().close(f);
    EXPECT_EQ(get("\\full.dat").substr(0, 2 * k_rec), records(2));
}

TEST_F(RecordFiles, DriveNotReadyAnswers21) {
    ASSERT_EQ(sys().create_directory(there() + "\\DIR"), code::ok);
    ASSERT_EQ(put(there() + "\\DIR\\a.dat", "a"), code::ok);
    if (!env().set_not_ready(env().other_drive(), true)) GTEST_SKIP() << "cannot take a drive away";
    FileHandle f;
    std::vector<platform::DirEntry> found;
    std::uint64_t free = 0;
    EXPECT_EQ(sys().open_file(there() + "\\DIR\\a.dat", OpenMode::read_only, 1, f), code::not_ready);
    EXPECT_EQ(sys().create_file(there() + "\\DIR\\b.dat", 1, f), code::not_ready);
    EXPECT_EQ(sys().find_files(there() + "\\DIR", platform::attr::directory, found), code::not_ready);
    EXPECT_EQ(sys().free_space(env().other_drive(), free), code::not_ready);
    EXPECT_EQ(sys().create_directory(there() + "\\NEW"), code::not_ready);
    EXPECT_NE(sys().set_current_directory(there() + "\\"), code::ok);
    EXPECT_FALSE(sys().file_exists(there() + "\\DIR\\a.dat"));

    ASSERT_TRUE(env().set_not_ready(env().other_drive(), false));
    EXPECT_EQ(get(there() + "\\DIR\\a.dat"), "a");
}

}  // namespace
}  // namespace contract
