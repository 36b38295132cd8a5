#include "platform/fault/fault_system.h"

#include <string>
#include <vector>

#include "tests/platform/temp_drives.h"

namespace platform::testing {
namespace {

using fault::FaultSystem;
using fault::Op;
using fault::SimulatedCrash;

class Fault : public TempDrives {
protected:
    void SetUp() override {
        TempDrives::SetUp();
        ASSERT_EQ(sys().create_directory("\\WKORVELTD"), code::ok);
        ASSERT_EQ(sys().create_directory("\\WKORVELTD\\SEM"), code::ok);
        ASSERT_EQ(put(sys(), "\\WKORVELTD\\SEM\\stamm.dat", "master"), code::ok);
        ASSERT_EQ(put(sys(), "\\WKORVELTD\\SEM\\tlndat.dat", "people"), code::ok);
        ASSERT_EQ(put(sys(), "\\WKORVELTD\\text.txt", "texts"), code::ok);
    }
    Result open(System& s, const std::string& path) {
        FileHandle f;
        Result rc = s.open_file(path, OpenMode::read_only, 1, f);
        if (f.valid()) s.close(f);
        return rc;
    }
};

TEST_F(Fault, RulesMatchPathsBySubstringOrWildcardWithoutRegardToCase) {
    struct Case {
        const char* pattern;
        const char* path;
        bool hit;
    };
    const Case cases[] = {
        {"stamm.dat", "\\WKORVELTD\\SEM\\stamm.dat", true},
        {"STAMM.DAT", "\\wkorveltd\\sem\\Stamm.dat", true},
        {"\\SEM\\", "\\WKORVELTD\\SEM\\tlndat.dat", true},
        {"stamm.dat", "\\WKORVELTD\\SEM\\tlndat.dat", false},
        {"*\\SEM\\*.dat", "\\WKORVELTD\\SEM\\tlndat.dat", true},
        {"*\\SEM\\*.dat", "\\WKORVELTD\\text.txt", false},
        {"C:\\WKORVELTD\\*", "\\WKORVELTD\\text.txt", true},
        {"D:\\*", "\\WKORVELTD\\text.txt", false},
        {"C:/WKORVELTD//SEM/STAMM.DAT", "\\WKORVELTD\\SEM\\stamm.dat", true},
        {"", "\\WKORVELTD\\text.txt", true},
    };
    for (const auto& c : cases) {
        FaultSystem fs(sys());
        fs.fail(Op::open_file, c.pattern, code::access_denied);
        EXPECT_EQ(open(fs, c.path), c.hit ? code::access_denied : code::ok) << c.pattern << " on " << c.path;
    }
}

TEST_F(Fault, RuleAppliesToItsOperationOnly) {
    FaultSystem fs(sys());
    fs.fail(Op::delete_file, "stamm.dat", code::access_denied);
    fs.fail(Op::find_files, "\\SEM\\", code::not_ready);
    fs.fail(Op::file_exists, "text.txt", code::file_not_found);
    fs.fail(Op::free_space, "D:\\", code::not_ready);
    fs.fail(Op::create_mutex, "korvelt", 5);

    EXPECT_EQ(open(fs, "\\WKORVELTD\\SEM\\stamm.dat"), code::ok);
    EXPECT_EQ(fs.delete_file("\\WKORVELTD\\SEM\\stamm.dat"), code::access_denied);
    EXPECT_TRUE(sys().file_exists("\\WKORVELTD\\SEM\\stamm.dat"));
    std::vector<DirEntry> found;
    EXPECT_EQ(fs.find_files("\\WKORVELTD\\SEM\\*.dat", 0, found), code::not_ready);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(fs.find_files("\\WKORVELTD\\*.txt", 0, found), code::ok);
    EXPECT_FALSE(fs.file_exists("\\WKORVELTD\\text.txt"));
    EXPECT_TRUE(fs.file_exists("\\WKORVELTD\\SEM\\tlndat.dat"));
    std::uint64_t bytes = 0;
    EXPECT_EQ(fs.free_space('D', bytes), code::not_ready);
    EXPECT_EQ(fs.free_space('C', bytes), code::ok);
    MutexHandle m;
    bool existed = false;
    EXPECT_EQ(fs.create_mutex("KORVELT.EXE", true, m, existed), 5);
    EXPECT_FALSE(m.valid());

    fs.clear_faults();
    EXPECT_EQ(fs.delete_file("\\WKORVELTD\\SEM\\stamm.dat"), code::ok);
}

TEST_F(Fault, RuleWaitsForItsSuccessfulCalls) {
    FaultSystem fs(sys());
    fs.fail(Op::open_file, "stamm.dat", code::sharing_violation, 2);
    EXPECT_EQ(open(fs, "\\WKORVELTD\\SEM\\tlndat.dat"), code::ok);  // not counted: another file
    EXPECT_EQ(open(fs, "\\WKORVELTD\\SEM\\stamm.dat"), code::ok);
    EXPECT_EQ(open(fs, "\\WKORVELTD\\SEM\\stamm.dat"), code::ok);
    EXPECT_EQ(open(fs, "\\WKORVELTD\\SEM\\stamm.dat"), code::sharing_violation);
    EXPECT_EQ(open(fs, "\\WKORVELTD\\SEM\\stamm.dat"), code::sharing_violation);
}

// A program that lets go of a file after a while: the first k matching
// calls are refused, every later one passes; with `after`, the refusals
// begin once that many have passed.
TEST_F(Fault, RuleRefusesOnlyItsNumberOfTimes) {
    struct Case {
        std::uint32_t after, times;
        std::vector<platform::Result> answers;
    };
    const Case cases[] = {
        {0, 1, {code::sharing_violation, code::ok, code::ok}},
        {0, 3, {code::sharing_violation, code::sharing_violation, code::sharing_violation, code::ok}},
        {1, 2, {code::ok, code::sharing_violation, code::sharing_violation, code::ok}},
        {0, 0, {code::ok, code::ok}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.after) + " then " + std::to_string(c.times));
        FaultSystem fs(sys());
        fs.fail(Op::open_file, "stamm.dat", code::sharing_violation, c.after, c.times);
        EXPECT_EQ(open(fs, "\\WKORVELTD\\SEM\\tlndat.dat"), code::ok);  // another file: not counted
        for (const auto want : c.answers) EXPECT_EQ(open(fs, "\\WKORVELTD\\SEM\\stamm.dat"), want);
    }
}

TEST_F(Fault, CallsOnAnOpenFileMatchThePathItWasOpenedWith) {
    FaultSystem fs(sys());
    fs.fail(Op::write, "STAMM", code::short_write);
    fs.fail(Op::read, "tlndat", code::read_past_end, 1);
    FileHandle master, people;
    ASSERT_EQ(fs.open_file("\\WKORVELTD\\SEM\\stamm.dat", OpenMode::read_write, 2, master), code::ok);
    ASSERT_EQ(fs.open_file("\\WKORVELTD\\SEM\\tlndat.dat", OpenMode::read_write, 2, people), code::ok);
    std::uint32_t done = 99;
    EXPECT_EQ(fs.write(master, "XX", 1, done), code::short_write);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(fs.write(people, "XX", 1, done), code::ok);
    char buf[2];
    EXPECT_EQ(fs.read(people, buf, 1, done), code::ok);
    EXPECT_EQ(fs.read(people, buf, 1, done), code::read_past_end);
    EXPECT_EQ(done, 0u);
    fs.close(master);
    fs.close(people);
    EXPECT_EQ(host_read(c_ + "/WKORVELTD/SEM/stamm.dat"), "master");
    EXPECT_EQ(host_read(c_ + "/WKORVELTD/SEM/tlndat.dat"), "XXople");
}

TEST_F(Fault, FileInUseAnswers32HoweverItIsSpelt) {
    FaultSystem fs(sys());
    fs.mark_in_use("C:\\WKORVELTD\\text.txt");
    ASSERT_EQ(fs.set_current_directory("C:\\WKORVELTD\\SEM"), code::ok);
    const char* spellings[] = {"..\\TEXT.TXT", "\\wkorveltd\\text.txt", "c:/WKORVELTD//Text.Txt"};
    for (const char* p : spellings) {
        FileHandle f;
        EXPECT_EQ(fs.open_file(p, OpenMode::read_only, 1, f), code::sharing_violation) << p;
        EXPECT_EQ(fs.create_file(p, 1, f), code::sharing_violation) << p;
        EXPECT_EQ(fs.delete_file(p), code::sharing_violation) << p;
    }
    EXPECT_EQ(fs.rename_file("stamm.dat", "..\\text.txt"), code::sharing_violation);
    EXPECT_EQ(fs.rename_file("..\\text.txt", "x.txt"), code::sharing_violation);
    EXPECT_EQ(host_read(c_ + "/WKORVELTD/text.txt"), "texts");
    EXPECT_EQ(open(fs, "stamm.dat"), code::ok);  // only the marked file is held

    fs.release_in_use("\\WKORVELTD\\TEXT.TXT");
    EXPECT_EQ(open(fs, "..\\text.txt"), code::ok);
}

// Clearing an attribute is a file operation: it counts, it can be made to
// fail (by rule or by number) and a stop can fall on it.
TEST_F(Fault, SetAttributesCountsFailsAndStops) {
    ASSERT_EQ(sys().set_attributes("\\WKORVELTD\\text.txt", attr::read_only), code::ok);
    FaultSystem fs(sys());
    fs.fail(Op::set_attributes, "*TEXT.TXT", code::access_denied);
    EXPECT_EQ(fs.set_attributes("\\WKORVELTD\\text.txt", 0), code::access_denied);
    EXPECT_EQ(fs.delete_file("\\WKORVELTD\\text.txt"), code::access_denied);  // still read-only
    fs.clear_faults();
    fs.fail_file_op(3, code::not_ready);
    EXPECT_EQ(fs.set_attributes("\\WKORVELTD\\text.txt", 0), code::not_ready);
    EXPECT_EQ(fs.file_ops(), 3u);
    fs.stop_after_file_ops(3);
    EXPECT_THROW(fs.set_attributes("\\WKORVELTD\\text.txt", 0), SimulatedCrash);
    EXPECT_EQ(sys().delete_file("\\WKORVELTD\\text.txt"), code::access_denied);
    EXPECT_EQ(sys().set_attributes("\\WKORVELTD\\text.txt", 0), code::ok);
}

TEST_F(Fault, LinkCountsFailsAndStops) {
    FaultSystem fs(sys());
    fs.fail(Op::link_file, "*.kvtmp", code::not_supported);
    EXPECT_EQ(fs.link_file("\\WKORVELTD\\text.txt", "\\WKORVELTD\\text.txt.kvold.kvtmp"), code::not_supported);
    EXPECT_FALSE(sys().file_exists("\\WKORVELTD\\text.txt.kvold.kvtmp"));
    fs.clear_faults();
    fs.mark_in_use("\\wkorveltd\\TEXT.TXT");
    EXPECT_EQ(fs.link_file("\\WKORVELTD\\text.txt", "\\WKORVELTD\\b.txt"), code::sharing_violation);
    fs.release_in_use("\\wkorveltd\\TEXT.TXT");
    EXPECT_EQ(fs.file_ops(), 2u);
    fs.fail_file_op(3, code::access_denied);
    EXPECT_EQ(fs.link_file("\\WKORVELTD\\text.txt", "\\WKORVELTD\\b.txt"), code::access_denied);
    EXPECT_EQ(fs.link_file("\\WKORVELTD\\text.txt", "\\WKORVELTD\\b.txt"), code::ok);
    EXPECT_EQ(get(sys(), "\\WKORVELTD\\b.txt"), "texts");
    fs.stop_after_file_ops(4);
    EXPECT_THROW(fs.link_file("\\WKORVELTD\\text.txt", "\\WKORVELTD\\c.txt"), SimulatedCrash);
    EXPECT_FALSE(sys().file_exists("\\WKORVELTD\\c.txt"));
}

// One step of a program as a crash test drives it: write a new file in
// three records, then put it in place of the old one.
void replace_master(System& s) {
    FileHandle f;
    s.create_file("\\WKORVELTD\\SEM\\stamm.tmp", 3, f);
    std::uint32_t done = 0;
    s.write(f, "AAA", 1, done);
    s.write(f, "BBB", 1, done);
    s.write(f, "CCC", 1, done);
    s.flush(f);
    s.close(f);
    s.rename_file("\\WKORVELTD\\SEM\\stamm.tmp", "\\WKORVELTD\\SEM\\stamm.dat");
}

TEST_F(Fault, StopsAfterEveryNumberOfFileOperationsAndLeavesWhatWasWritten) {
    FaultSystem counting(sys());
    std::vector<DirEntry> found;
    counting.find_files("\\*", attr::directory, found);  // not a file operation
    counting.file_exists("\\x");
    EXPECT_EQ(counting.file_ops(), 0u);
    replace_master(counting);
    const std::uint64_t total = counting.file_ops();
    ASSERT_EQ(total, 7u);  // create, 3 writes, flush, close, rename
    EXPECT_EQ(get(sys(), "\\WKORVELTD\\SEM\\stamm.dat"), "AAABBBCCC");

    // What the drive holds after the first k operations ran.
    const char* tmp_after[] = {"<missing>", "", "AAA", "AAABBB", "AAABBBCCC", "AAABBBCCC", "AAABBBCCC"};
    for (std::uint64_t k = 0; k < total; ++k) {
        TearDown();
        SetUp();
        FaultSystem fs(sys());
        fs.stop_after_file_ops(k);
        try {
            replace_master(fs);
            ADD_FAILURE() << "no stop after " << k;
        } catch (const SimulatedCrash& crash) {
            EXPECT_EQ(crash.file_ops, k);
        }
        EXPECT_TRUE(fs.crashed());
        EXPECT_EQ(fs.file_ops(), k);
        FileHandle f;
        EXPECT_THROW(fs.open_file("\\WKORVELTD\\text.txt", OpenMode::read_only, 1, f), SimulatedCrash);

        // The machine comes back up on the same drives.
        posix::PosixSystem after(config());
        EXPECT_EQ(host_read(c_ + "/WKORVELTD/SEM/stamm.tmp"), tmp_after[k]) << k;
        EXPECT_EQ(get(after, "\\WKORVELTD\\SEM\\stamm.dat"), "master") << k;
    }
}

// Each operation of a step made to fail in turn: only that one answers the
// code, the ones after it run, and a failing close still closes the file.
TEST_F(Fault, FailsTheNumberedFileOperationOnce) {
    // Operation n failing: what the new file holds, whether stamm.dat was replaced.
    struct Case {
        std::uint64_t n;
        const char* tmp;  // host contents of stamm.tmp, "<missing>" when none
        const char* master;
    };
    const Case cases[] = {
        {1, "<missing>", "master"},  // create: the writes go nowhere, rename finds nothing
        {2, "<missing>", "BBBCCC"},  // the first write: the rest goes on
        {4, "<missing>", "AAABBB"},  // the last write
        {6, "<missing>", "AAABBBCCC"},  // close fails, yet the file is closed and renamed
        {7, "AAABBBCCC", "master"},  // rename
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        FaultSystem fs(sys());
        fs.fail_file_op(c.n, code::disk_full);
        replace_master(fs);
        EXPECT_EQ(fs.file_ops(), 7u) << c.n;
        EXPECT_FALSE(fs.crashed());
        EXPECT_EQ(host_read(c_ + "/WKORVELTD/SEM/stamm.tmp"), c.tmp) << c.n;
        EXPECT_EQ(get(sys(), "\\WKORVELTD\\SEM\\stamm.dat"), c.master) << c.n;
    }
    // The code reaches the caller, and the next call of the same kind runs.
    FaultSystem fs(sys());
    FileHandle f;
    fs.fail_file_op(1, code::not_ready);
    EXPECT_EQ(fs.open_file("\\WKORVELTD\\text.txt", OpenMode::read_only, 1, f), code::not_ready);
    EXPECT_FALSE(f.valid());
    EXPECT_EQ(open(fs, "\\WKORVELTD\\text.txt"), code::ok);
}

// A file that closes itself when it goes out of scope, as readers of the program do.
struct ClosingFile {
    System& sys;
    FileHandle f;
    ~ClosingFile() {
        if (f.valid()) sys.close(f);
    }
};

TEST_F(Fault, ClosingDuringTheStopDoesNotThrowAgain) {
    FaultSystem fs(sys());
    fs.stop_after_file_ops(2);  // open, read, then the second read stops
    try {
        ClosingFile file{fs, {}};
        ASSERT_EQ(fs.open_file("\\WKORVELTD\\text.txt", OpenMode::read_only, 1, file.f), code::ok);
        char buf[2];
        std::uint32_t done = 0;
        fs.read(file.f, buf, 1, done);
        fs.read(file.f, buf, 1, done);
        ADD_FAILURE() << "no stop";
    } catch (const SimulatedCrash& crash) {
        EXPECT_EQ(crash.file_ops, 2u);
    }
    EXPECT_EQ(fs.file_ops(), 2u);
    EXPECT_TRUE(fs.crashed());

    // What outlives the caught crash still closes its files: quietly, once settled.
    FileHandle late;
    EXPECT_THROW(fs.open_file("\\WKORVELTD\\text.txt", OpenMode::read_only, 1, late), SimulatedCrash);
    fs.settle_after_crash();
    EXPECT_EQ(fs.open_file("\\WKORVELTD\\text.txt", OpenMode::read_only, 1, late), code::not_ready);
    EXPECT_EQ(fs.close(late), code::not_ready);
    EXPECT_EQ(fs.file_ops(), 2u);
}

}  // namespace
}  // namespace platform::testing
