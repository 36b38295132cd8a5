// A restore cut off at any file operation never leaves a master data file
// beside incomplete data: the install run's probe either finds nothing and
// restores again, or finds the data complete. Either way the data folder
// ends as a clean restore leaves it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "backup/datensicher.h"
#include "platform/fault/fault_system.h"
#include "tests/backup/restore_fixture.h"

namespace backup::testing {
namespace {

using platform::fault::FaultSystem;
using platform::fault::SimulatedCrash;

class RestoreCrash : public RestoreFixture {
protected:
    // One run of the restore as a process of its own on the machine's drives.
    // Returns false when it died.
    bool run_restore(std::uint64_t stop_after, std::uint64_t* ops = nullptr) {
        platform::posix::PosixSystem posix(config());
        FaultSystem sys(posix);
        sys.stop_after_file_ops(stop_after);
        try {
            forms::headless::Session screen;
            screen.user().in("Tinfofrm").enter();
            common::RunContext run(sys, screen.app);
            common::load_catalogue(run, "\\WKORVELTD\\TDB");
            run.state.program_drive.assign("C:");
            open_backup_window(run, 2300, 'C');
            EXPECT_EQ(run.state.run_ok, 1);
            if (run.state.table_file.valid()) sys.close(run.state.table_file);
            run.state.table_file = {};
            if (run.catalogue.catalogue_file.valid()) sys.close(run.catalogue.catalogue_file);
            run.catalogue.catalogue_file = {};
        } catch (const SimulatedCrash&) {
            return false;
        }
        if (ops) *ops = sys.file_ops();
        return true;
    }
    // The install run's probe: the master data file opens read-only (0, or
    // 100 for a file too short to read).
    bool master_present() {
        platform::posix::PosixSystem posix(config());
        platform::FileHandle f;
        const platform::Result r = posix.open_file("\\WKORVELTD\\SEM\\stamm.dat", platform::OpenMode::read_only, 5439, f);
        if (f.valid()) posix.close(f);
        return r == 0 || r == 100;
    }
    void reset_data_folder(const std::map<std::string, std::string>& files) {
        std::filesystem::remove_all(data_dir());
        std::filesystem::create_directories(data_dir());
        for (const auto& [name, content] : files) std::ofstream(data_dir() / name, std::ios::binary) << content;
        std::filesystem::remove(host('C', "WKORVELTD/ss.dat"));
    }
};

TEST_F(RestoreCrash, EveryStopEndsInTheCleanRestore) {
    write_complete_set('C', 3, 6);
    // What an earlier, older installation left: other contents in some files.
    const std::map<std::string, std::string> before = {{"TLNDAT.DAT", std::string(1529 * 2, 'x')}, {"EXTRA.DAT", "untouched"}};
    reset_data_folder(before);

    std::uint64_t total = 0;
    ASSERT_TRUE(run_restore(UINT64_MAX, &total));
    const auto reference = data_files();
    ASSERT_EQ(reference.size(), 23u);
    ASSERT_EQ(reference.at("EXTRA.DAT"), "untouched");
    ASSERT_GT(total, 40u);

    for (std::uint64_t stop = 0; stop < total; ++stop) {
        reset_data_folder(before);
        ASSERT_FALSE(run_restore(stop)) << "stop " << stop;
        if (master_present()) {
            EXPECT_EQ(data_files(), reference) << "master file beside incomplete data, stop " << stop;
            continue;
        }
        ASSERT_TRUE(run_restore(UINT64_MAX)) << "stop " << stop;
        EXPECT_TRUE(master_present()) << "stop " << stop;
        EXPECT_EQ(data_files(), reference) << "stop " << stop;
    }
}

}  // namespace
}  // namespace backup::testing
