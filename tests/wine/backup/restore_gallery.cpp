// korvelt-restore-gallery CASE ...: the restore's windows on their own, on
// the real screen, so that tests can drive them through the real keyboard
// and mouse. The current drive is the program drive; the shipped texts are
// written to its \WKORVELTD\TDB first.
//   restore P Q SETS PARTICIPANTS DELAY_MS: makes SETS sets on drive Q from
//       a generated data folder, then runs the restore window with drive Q;
//       each block read of the set waits DELAY_MS, so the bar can be watched.
//   drive P: the backup drive dialog.
// Prints at the end: run_ok=R answer_key=K letter=L set=N io_status=S
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "backup/backup_writer.h"
#include "backup/datensicher.h"
#include "backup/datensicherlw.h"
#include "common/catalogue.h"
#include "common/catalogue_source.h"
#include "common/run_context.h"
#include "forms/forms.h"
#include "forms/win32/win32_backend.h"
#include "platform/fault/fault_system.h"
#include "platform/win32/win32_system.h"
#include "tests/backup/data_folder_gen.h"

namespace backup_gallery {
extern const char* const catalogue_source;
}

namespace {

// Reads of a set's blocks take their time, so that a person or a screenshot
// can follow the bar.
class SlowReads : public platform::fault::FaultSystem {
public:
    SlowReads(platform::System& inner, DWORD delay) : FaultSystem(inner), delay_(delay) {}
    platform::Result read(platform::FileHandle f, void* buffer, std::uint32_t count, std::uint32_t& done) override {
        if (reading_set_) Sleep(delay_);
        return FaultSystem::read(f, buffer, count, done);
    }
    platform::Result open_file(const std::string& path, platform::OpenMode mode, std::uint32_t size, platform::FileHandle& out) override {
        reading_set_ = size == backup::block_size;
        return FaultSystem::open_file(path, mode, size, out);
    }

private:
    DWORD delay_;
    bool reading_set_ = false;
};

bool install_catalogue(common::RunContext& ctx) {
    const auto built = common::compile_catalogue_source(backup_gallery::catalogue_source);
    if (!built.ok()) return false;
    ctx.system.create_directory("\\WKORVELTD");
    ctx.system.create_directory("\\WKORVELTD\\TDB");
    ctx.system.create_directory("\\WKORVELTD\\SEM");
    const std::string image = common::catalogue_image(built.records);
    platform::FileHandle f;
    if (ctx.system.create_file("\\WKORVELTD\\TDB\\text.txt", 1, f) != 0) return false;
    std::uint32_t done = 0;
    ctx.system.write(f, image.data(), static_cast<std::uint32_t>(image.size()), done);
    ctx.system.close(f);
    common::load_catalogue(ctx, "\\WKORVELTD\\TDB");
    ctx.state.catalogue_reporting = 1;
    return ctx.catalogue.catalogue_ok == 1;
}

bool make_sets(platform::System& sys, char program, char drive, int sets, std::uint32_t participants) {
    const std::string src = std::string(1, program) + ":\\SRC\\WKORVELTD\\SEM";
    const std::string folder = std::string(1, drive) + ":\\WSICH-KORVELTD";
    sys.create_directory(folder);
    // Set n holds participants + n participants, so the restored data names its set.
    for (int n = 1; n <= sets; ++n) {
        backup_test::write_data_folder(src, {.participants = participants + static_cast<std::uint32_t>(n),
                                             .seed = static_cast<std::uint32_t>(n)});
        const auto r = backup::make_backup_set(sys, src, folder, n);
        if (!r.ok()) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string name = argc > 1 ? argv[1] : "";
    if (argc < 3) {
        std::fprintf(stderr, "Aufruf: korvelt-restore-gallery restore P Q SETS PARTICIPANTS DELAY_MS | drive P\n");
        return 2;
    }
    const char program = argv[2][0];
    platform::win32::Win32System real;
    SlowReads system(real, name == "restore" && argc > 6 ? static_cast<DWORD>(std::atoi(argv[6])) : 0);
    if (system.set_current_directory(std::string(1, program) + ":\\") != 0) {
        std::fprintf(stderr, "korvelt-restore-gallery: Laufwerk %c: fehlt\n", program);
        return 2;
    }
    forms::win32::Win32Backend backend;
    forms::Application app(backend);
    app.set_title("KORVELT-Setup");
    common::RunContext ctx(system, app);
    ctx.state.program_drive.assign(std::string(1, program) + ":");
    if (!install_catalogue(ctx)) std::fprintf(stderr, "korvelt-restore-gallery: Textkatalog nicht geladen\n");

    backup::RestoreState st;
    int set = -1;
    if (name == "restore" && argc > 6) {
        const char drive = argv[3][0];
        if (!make_sets(real, program, drive, std::atoi(argv[4]), static_cast<std::uint32_t>(std::atoi(argv[5])))) {
            std::fprintf(stderr, "korvelt-restore-gallery: Sicherung nicht erzeugt\n");
            return 1;
        }
        std::printf("ready\n");
        std::fflush(stdout);
        backup::open_backup_window(ctx, 2300, drive);
        st.backup_drive_letter = drive;
        platform::FileHandle f;
        std::int64_t records = 0;
        if (ctx.state.run_ok == 1 && real.open_file("\\WKORVELTD\\SEM\\TLNDAT.DAT", platform::OpenMode::read_only, 1529, f) == 0) {
            real.file_size(f, records);
            real.close(f);
            set = static_cast<int>(records - 1 - std::atoi(argv[5]));
        }
    } else if (name == "drive") {
        st.backup_drive_letter = '-';
        backup::choose_backup_drive(ctx, st);
    } else {
        return 2;
    }
    if (ctx.state.table_file.valid()) system.close(ctx.state.table_file);
    ctx.state.table_file = {};
    std::printf("run_ok=%d answer_key=%d letter=%c io_status=%d set=%d\n", ctx.state.run_ok, ctx.state.answer_key,
                st.backup_drive_letter, ctx.state.io_status, set);
    std::fflush(stdout);
    return 0;
}
