// Finding the sets of a backup folder, and the two backup drive dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "backup/datensicherlw.h"
#include "backup/inputzeiglws.h"
#include "backup/set_choice.h"
#include "platform/fault/fault_system.h"
#include "tests/backup/restore_fixture.h"

namespace backup::testing {
namespace {

platform::DirEntry entry(std::string name, int minute) {
    platform::DirEntry e;
    e.name = std::move(name);
    e.last_write = {2024, 3, 5, 14, minute, 7};
    return e;
}

std::vector<int> numbers(const std::vector<FoundSet>& sets) {
    std::vector<int> out;
    for (const auto& s : sets) out.push_back(s.number);
    return out;
}

TEST(CollectSets, OnlySetDataFilesAreListedInTheOrderOfTheirTimes) {
    int s_calls = 0;
    const std::vector<platform::DirEntry> entries = {
        entry("SEM00004.001", 30),  // newest
        entry("sem00003.001", 10),  // any case
        entry("SEM00003.W01", 10),  // its catalogue
        entry("SEM00008.002", 20),  // another extension: listed like a set
        entry("SEM00005.S01", 20),  // reported, then listed
        entry("SEM1.001", 1),       // too short for a set's name
        entry("SEM0001", 1),
        entry("SEMAB123.001", 1),   // no number
        entry("SEM00002.WXY", 1),   // 'W' without a number behind it
        entry("SEM70000.001", 1),   // beyond the 16-bit numbers of the list
        entry("XYZ00001.001", 1),
        entry("SE", 1),
        entry("", 1),
        entry("SEM00006.W", 40),
        entry("SEM00009.0", 20),    // ten characters: a set, equal time after the others
    };
    const auto sets = collect_sets(entries, [&] { ++s_calls; });
    EXPECT_EQ(numbers(sets), (std::vector<int>{3, 8, 5, 9, 4}));
    EXPECT_EQ(s_calls, 1);
    EXPECT_EQ(sets.front().time_text, "05.03.2024 14:10:07");
}

TEST(CollectSets, MoreThanAThousandSetsKeepTheNewestThousand) {
    std::vector<platform::DirEntry> entries;
    for (int i = 0; i < 1005; ++i) {
        platform::DirEntry e = entry("SEM" + std::string(5 - std::to_string(i).size(), '0') + std::to_string(i) + ".001", 0);
        e.last_write = {2000 + i / 60, 1, 1, 0, i % 60, 0};
        entries.push_back(e);
    }
    // One older than every kept set, found last: it does not push a newer one out.
    entries.push_back(entry("SEM99999.001", 0));
    entries.back().last_write = {1999, 1, 1, 0, 0, 0};
    entries.back().name = "SEM65000.001";
    const auto sets = collect_sets(entries);
    ASSERT_EQ(sets.size(), max_listed_sets);
    EXPECT_EQ(sets.front().number, 5);
    EXPECT_EQ(sets.back().number, 1004);
    for (std::size_t i = 1; i < sets.size(); ++i) EXPECT_LE(sets[i - 1].time, sets[i].time);
}

class DriveDialogs : public RestoreFixture {
protected:
    void folder_on(char drive, const std::string& name = "WSICH-KORVELTD") {
        if (!drives_.count(drive)) add_drive(drive);
        std::filesystem::create_directories(host(drive, name));
    }
};

TEST_F(DriveDialogs, OneDriveIsFilledInAndEnterConfirmsIt) {
    folder_on('D', "wsich-korveltd");  // any case
    start_run();
    RestoreState st;
    user().in("Tdatensicherlwfrm").enter();
    choose_backup_drive(ctx(), st);
    const std::string t = text();
    EXPECT_NE(t.find("show Tdatensicherlwfrm \"Sicherungslaufwerk\""), std::string::npos) << t;
    EXPECT_NE(t.find("label Label1 \"Laufwerk der Sicherungen:\""), std::string::npos) << t;
    EXPECT_NE(t.find("edit Edit1 \"D\""), std::string::npos) << t;
    EXPECT_NE(t.find("button abbrechen \"&Abbrechen\""), std::string::npos) << t;
    EXPECT_NE(t.find("focus Edit1"), std::string::npos) << t;
    EXPECT_EQ(st.backup_drive_letter, 'D');
    EXPECT_EQ(ctx().state.answer_key, 0);
    EXPECT_EQ(sys().error_mode(), platform::sem_failcriticalerrors | platform::sem_noopenfileerrorbox);
}

TEST_F(DriveDialogs, ADigitIsRefusedAndEscLeavesTheLetterAlone) {
    start_run();
    RestoreState st;
    st.backup_drive_letter = 'C';
    user().in("Tdatensicherlwfrm").type("Edit1", "1").enter();
    user().in("Tinfofrm").enter();
    user().in("Tdatensicherlwfrm").esc();
    choose_backup_drive(ctx(), st);
    const std::string t = text();
    EXPECT_NE(t.find("Bitte einen Laufwerksbuchstaben A bis Z eingeben"), std::string::npos) << t;
    EXPECT_NE(t.find("back Tdatensicherlwfrm"), std::string::npos) << t;
    EXPECT_EQ(ctx().state.answer_key, 27);
    EXPECT_EQ(st.backup_drive_letter, 'C');
    // A typed letter is taken in upper case, also one the scan never visits.
    transcript().clear();
    user().in("Tdatensicherlwfrm").type("Edit1", "a").enter();
    choose_backup_drive(ctx(), st);
    EXPECT_EQ(st.backup_drive_letter, 'A');
    EXPECT_EQ(ctx().state.answer_key, 0);
}

TEST_F(DriveDialogs, SeveralDrivesGoThroughTheChooserWhoseButtonWaitsForAPick) {
    folder_on('D');
    folder_on('F');
    folder_on('E', "WSICH-KORVELTD2");  // another name
    folder_on('G');
    ASSERT_EQ(sys().set_attributes("G:\\WSICH-KORVELTD", platform::attr::hidden), 0);
    start_run();
    RestoreState st;
    user().in("Tinputzeiglwsfrm").click("button_ok").pick("RadioGroup1", 1).click("button_ok");
    user().in("Tdatensicherlwfrm").enter();
    choose_backup_drive(ctx(), st);
    const std::string t = text();
    EXPECT_NE(t.find("label Label1 \"WSICH-KORVELTD auf verschiedenen Laufwerken gefunden\""), std::string::npos) << t;
    EXPECT_NE(t.find("radio RadioGroup1 \"Laufwerke\" items \"D   \" \"F   \" index -1"), std::string::npos) << t;
    EXPECT_NE(t.find("click button_ok (ignored"), std::string::npos) << t;
    EXPECT_NE(t.find("edit Edit1 \"F\""), std::string::npos) << t;
    EXPECT_EQ(st.backup_drive_letter, 'F');
    EXPECT_EQ(st.backup_drive_count, 2);

    Tinputzeiglwsfrm chooser(ctx(), st);
    chooser.FormActivate();
    EXPECT_EQ(chooser.RadioGroup1.height(), 2 * 20 + 32);
    EXPECT_FALSE(chooser.button_ok.enabled());
}

TEST_F(DriveDialogs, AtMostTenDrivesAreKept) {
    for (char d = 'D'; d <= 'O'; ++d) folder_on(d);  // twelve
    start_run();
    RestoreState st;
    scan_backup_drives(ctx(), st);
    ASSERT_EQ(st.backup_drive_count, 10);
    std::string letters;
    for (std::size_t i = 1; i <= 10; ++i) letters += st.backup_drives[i].str();
    EXPECT_EQ(letters, "DEFGHIJKLM");
}

// A system that raises instead of answering when the probe file is made.
class RaisingSystem : public platform::fault::FaultSystem {
public:
    using FaultSystem::FaultSystem;
    platform::Result create_file(const std::string& path, std::uint32_t size, platform::FileHandle& out) override {
        if (path.size() >= 3 && path.substr(path.size() - 3) == "xxx") throw std::runtime_error("drive fault");
        return FaultSystem::create_file(path, size, out);
    }
};

TEST_F(DriveDialogs, AProbeThatRaisesShowsDiskettenproblemAndTheDriveCounts) {
    RaisingSystem raising(sys());
    common::RunContext run(raising, session().app);
    RestoreState st;
    st.backup_drive_letter = 'C';
    user().in("MessageBox").enter();
    check_backup_drive(run, st);
    EXPECT_NE(text().find("message \"\" \"Diskettenproblem\""), std::string::npos) << text();
    EXPECT_EQ(run.state.answer_key, 0);
}

TEST_F(DriveDialogs, TheProbeFileIsRemovedAgain) {
    start_run();
    RestoreState st;
    st.backup_drive_letter = 'C';
    check_backup_drive(ctx(), st);
    EXPECT_EQ(ctx().state.answer_key, 0);
    EXPECT_FALSE(std::filesystem::exists(host('C', "xxx")));
    EXPECT_EQ(text(), "");
}

// The probe leaves the drive as it found it: a new probe file goes again
// even when its first deletion meets it held, a file of that name that was
// there already is neither emptied nor deleted.
TEST_F(DriveDialogs, TheProbeLeavesTheDriveAsItWas) {
    struct Case {
        const char* what;
        const char* existing;  // C:\xxx before, or null; an empty one is removed
        std::uint64_t held_op;  // file operation answering 32 once, 0: none
    };
    const Case cases[] = {
        {"first deletion held", nullptr, 3},  // create, close, delete
        {"a user's file", "meins", 0},
        {"an empty one a cut-off probe left", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.existing) std::ofstream(host('C', "xxx"), std::ios::binary) << c.existing;
        platform::fault::FaultSystem faulty(sys());
        if (c.held_op) faulty.fail_file_op(c.held_op, platform::code::sharing_violation);
        common::RunContext run(faulty, session().app);
        RestoreState st;
        st.backup_drive_letter = 'C';
        check_backup_drive(run, st);
        EXPECT_EQ(run.state.answer_key, 0);
        if (c.existing && *c.existing) {
            std::ifstream in(host('C', "xxx"), std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), c.existing);
        } else {
            EXPECT_FALSE(std::filesystem::exists(host('C', "xxx")));
        }
    }
}

}  // namespace
}  // namespace backup::testing
