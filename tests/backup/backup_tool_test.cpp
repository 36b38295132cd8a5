// korvelt-tool backup: make, list, verify and unpack on host folders.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/backup/data_folder_gen.h"
#include "tools/commands.h"

namespace {

namespace fs = std::filesystem;

class BackupToolTest : public ::testing::Test {
protected:
    fs::path root;
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "korvelt-tool-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(root); }

    struct Run {
        int code;
        std::string out;
        std::string err;
    };
    Run run(const tools::Args& args) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int code = tools::cmd_backup(args);
        std::string out = ::testing::internal::GetCapturedStdout();
        return {code, out, ::testing::internal::GetCapturedStderr()};
    }
    std::string p(const char* rel) const { return (root / rel).string(); }
};

TEST_F(BackupToolTest, MakeVerifyListAndUnpack) {
    const auto originals = backup_test::write_data_folder(root / "data", {.participants = 60});
    Run r = run({"make", p("data"), p("backups"), "--number", "12"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Sicherung SEM00012 geschrieben: 22 Dateien"), std::string::npos) << r.out;
    // Without a number the next one after the highest in the folder.
    r = run({"make", p("data"), p("backups")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(root / "backups" / "SEM00013.001"));

    r = run({"verify", p("backups/SEM00012.W01")});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Sicherung in Ordnung: 22 Dateien"), std::string::npos) << r.out;

    r = run({"list", p("backups")});
    EXPECT_EQ(r.code, 0) << r.err;
    const auto first = r.out.find("SEM00012.001");
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SEM00013.001", first), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(".W01"), std::string::npos) << r.out;

    r = run({"unpack", p("backups/SEM00012.001"), p("target")});
    ASSERT_EQ(r.code, 0) << r.err;
    for (std::size_t i = 0; i < backup::complete_set.size(); ++i) {
        const auto& layout = backup::complete_set[i];
        EXPECT_EQ(backup_test::read_host_file(root / "target" / "WKORVELTD" / "SEM" / std::string(layout.name)),
                  backup_test::expected_after_restore(originals[i], layout))
            << layout.name;
    }
}

// No command replaces a customer's data unasked: an existing set number,
// a target that holds data. unpack writes under other names first, so a
// write that fails half-way leaves the target as it was.
TEST_F(BackupToolTest, NothingIsReplacedUnasked) {
    const auto originals = backup_test::write_data_folder(root / "data", {.participants = 3000});
    ASSERT_EQ(run({"make", p("data"), p("backups"), "--number", "1"}).code, 0);
    const auto set_before = backup_test::read_host_file(root / "backups" / "SEM00001.001");
    Run r = run({"make", p("data"), p("backups"), "--number", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Sicherung SEM00001 gibt es schon in " + p("backups") + "; mit --overwrite"), std::string::npos) << r.err;
    EXPECT_EQ(backup_test::read_host_file(root / "backups" / "SEM00001.001"), set_before);
    EXPECT_EQ(run({"make", p("data"), p("backups"), "--number", "1", "--overwrite"}).code, 0);

    const fs::path sem = root / "target" / "WKORVELTD" / "SEM";
    fs::create_directories(sem);
    std::ofstream(sem / "STAMM.DAT") << "Daten des Kunden";
    r = run({"unpack", p("backups/SEM00001.001"), p("target")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("im Ziel liegen schon Daten (" + p("target") + "/WKORVELTD/SEM/STAMM.DAT); mit --overwrite"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(sem), fs::directory_iterator()), 1);

    // A write that fails half-way (the file size limit stands for a full disk).
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1 << 20;
    ::setrlimit(RLIMIT_FSIZE, &small);
    r = run({"unpack", p("backups/SEM00001.001"), p("target"), "--overwrite"});
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("kann nicht geschrieben werden"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("das Ziel ist unverändert"), std::string::npos) << r.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(sem), fs::directory_iterator()), 1);
    std::ifstream kept(sem / "STAMM.DAT");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "Daten des Kunden");

    r = run({"unpack", p("backups/SEM00001.001"), p("target"), "--overwrite"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (std::size_t i = 0; i < backup::complete_set.size(); ++i) {
        const auto& layout = backup::complete_set[i];
        EXPECT_EQ(backup_test::read_host_file(sem / std::string(layout.name)), backup_test::expected_after_restore(originals[i], layout))
            << layout.name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(sem), fs::directory_iterator()), 22);
}

// A data folder whose keyed file names a record size no version has makes
// a set the restore would refuse: make says so at once.
TEST_F(BackupToolTest, MakeSaysWhenItsSetWouldNotVerify) {
    backup_test::write_data_folder(root / "data", {.participants = 10});
    {
        std::fstream f(root / "data" / "SEMDAT.IX1", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(12);
        f.put(static_cast<char>(200));
        f.put(0);
    }
    const Run r = run({"make", p("data"), p("backups"), "--number", "2"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("die neue Sicherung besteht die Prüfung nicht: Sicherung beschädigt: Satzgröße 200 passt nicht zur "
                         "Datei, sie hat 187"),
              std::string::npos)
        << r.err;
}

TEST_F(BackupToolTest, MakeWithCounterFileAdvancesIt) {
    backup_test::write_data_folder(root / "data", {.participants = 5});
    // Without its counter file the count would start again at 1: only when asked.
    Run r = run({"make", p("data"), p("backups"), "--counter", p("ss.dat")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("ss.dat fehlt"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root / "backups" / "SEM00001.W01"));
    r = run({"make", p("data"), p("backups"), "--counter", p("ss.dat"), "--overwrite"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(root / "backups" / "SEM00001.W01"));
    r = run({"make", p("data"), p("backups"), "--counter", p("ss.dat")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(root / "backups" / "SEM00002.W01"));
    EXPECT_EQ(fs::file_size(root / "ss.dat"), 24u);
}

TEST_F(BackupToolTest, DamagedSetFailsVerifyAndUnpackWritesNothing) {
    backup_test::write_data_folder(root / "data", {.participants = 20});
    ASSERT_EQ(run({"make", p("data"), p("backups"), "--number", "1"}).code, 0);
    {
        // First stored length of the second file's first block: far above its record size.
        std::fstream f(root / "backups" / "SEM00001.001", std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(backup::block_size + 2);
        f.put(static_cast<char>(0x7F));
    }
    Run r = run({"verify", p("backups/SEM00001.001")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("Sicherung beschädigt: Satzlänge 32526 größer als Satzgröße 1529 (Datei \\WKORVELTD\\SEM\\TLNDAT.DAT, Block 1)"),
              std::string::npos)
        << r.out;
    r = run({"unpack", p("backups/SEM00001.001"), p("target")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Satzlänge 32526"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root / "target"));
    r = run({"list", p("backups")});
    EXPECT_NE(r.out.find("beschädigt"), std::string::npos) << r.out;
}

TEST_F(BackupToolTest, UsageAndMissingInput) {
    struct Case {
        tools::Args args;
        int code;
        const char* err_part;
    };
    backup_test::write_data_folder(root / "partial", {.participants = 2});
    fs::remove(root / "partial" / "PP.DAT");
    const std::vector<Case> cases = {
        {{}, 2, "Aufruf"},
        {{"bogus"}, 2, "Aufruf"},
        {{"make", p("data")}, 2, "Aufruf"},
        {{"make", p("data"), p("b"), "--number", "100000"}, 2, "0 bis 99999"},
        {{"make", p("data"), p("b"), "--number", "x"}, 2, "0 bis 99999"},
        {{"make", p("partial"), p("b"), "--number", "1"}, 1, "PP.DAT fehlt"},
        {{"verify", p("nothing/SEM00001.001")}, 1, "kann nicht geöffnet werden"},
        {{"unpack", p("nothing/SEM00001.001"), p("t")}, 1, "kann nicht geöffnet werden"},
    };
    for (const auto& c : cases) {
        const Run r = run(c.args);
        EXPECT_EQ(r.code, c.code) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    }
    EXPECT_TRUE(fs::is_empty(root / "b"));
}

}  // namespace
