// The restore of a large backup set through the real restore_backup on the
// headless screen (window, progress and final message included), beside a
// plain copy of the rebuilt files through the same file layer, measured in
// the same run. Each step runs in its own child process so that its peak
// memory is its own. The restore forces each rebuilt file to the medium
// before it commits the master file, so the copy is measured with and
// without doing the same.
//
//   restore_bench [--participants N]... [--dir HOST_FOLDER] [--rounds R]
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "backup/backup_set.h"
#include "backup/backup_writer.h"
#include "backup/datensicher.h"
#include "bench/backup/plain_copy.h"
#include "bench/support/measure.h"
#include "common/catalogue.h"
#include "common/catalogue_source.h"
#include "forms/headless/headless.h"
#include "tests/backup/data_folder_gen.h"

namespace {

namespace fs = std::filesystem;

using bench::Step;
using bench::best_of;
using bench::folder_bytes;
using bench::in_child;
using bench::plain_copy;
using bench::system_on;

bool restore(const fs::path& dir, std::uint64_t& percent_lines) {
    auto sys = system_on(dir);
    forms::headless::Session screen;
    screen.user().in("Tinfofrm").enter();
    common::RunContext ctx(*sys, screen.app);
    common::load_catalogue(ctx, "\\WKORVELTD\\TDB");
    if (ctx.catalogue.catalogue_ok != 1) return false;
    ctx.state.program_drive.assign("C:");
    backup::open_backup_window(ctx, 2300, 'C');
    for (const auto& l : screen.transcript().lines()) percent_lines += l.rfind("status Label2", 0) == 0;
    if (ctx.state.table_file.valid()) sys->close(ctx.state.table_file);
    ctx.state.table_file = {};
    return ctx.state.run_ok == 1;
}

bool prepare(const fs::path& dir, std::uint32_t participants, const std::string& catalogue_source) {
    const fs::path src = dir / "SRC" / "WKORVELTD" / "SEM";
    backup_test::write_data_folder(src, {.participants = participants});
    fs::create_directories(dir / "WSICH-KORVELTD");
    fs::create_directories(dir / "WKORVELTD" / "SEM");
    fs::create_directories(dir / "WKORVELTD" / "TDB");
    const auto b = common::compile_catalogue_source(catalogue_source);
    if (!b.ok()) return false;
    std::ofstream(dir / "WKORVELTD" / "TDB" / "text.txt", std::ios::binary) << common::catalogue_image(b.records);
    auto sys = system_on(dir);
    const bool made = backup::make_backup_set(*sys, "C:\\SRC\\WKORVELTD\\SEM", "C:\\WSICH-KORVELTD", 1).ok();
    fs::remove_all(dir / "SRC");
    return made;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::uint32_t> sizes;
    int rounds = 3;
    fs::path base_dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--participants") sizes.push_back(static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10)));
        else if (a == "--dir") base_dir = argv[i + 1];
        else if (a == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    if (sizes.empty()) sizes = {25000, 100000};
    std::string catalogue_source;
    {
        std::ifstream in(fs::path(KORVELT_SOURCE_DIR) / "assets" / "catalogue" / "catalogue.src", std::ios::binary);
        catalogue_source.assign(std::istreambuf_iterator<char>(in), {});
    }
    const bool own_dir = base_dir.empty();
    if (own_dir) {
        std::string pattern = (fs::temp_directory_path() / "korvelt-restore-bench-XXXXXX").string();
        base_dir = ::mkdtemp(pattern.data());
    }

    bool all_ok = true;
    std::printf("%-28s %8s %9s %14s %12s\n", "Schritt", "s", "MB/s", "Spitze RSS KB", "x Kopie");
    for (std::uint32_t participants : sizes) {
        const fs::path dir = base_dir / std::to_string(participants);
        const Step prep = in_child([&] { return prepare(dir, participants, catalogue_source); });
        if (!prep.ok) {
            std::fprintf(stderr, "restore_bench: Sicherung konnte nicht erzeugt werden\n");
            return 1;
        }
        const auto clear_data = [&] {
            fs::remove_all(dir / "WKORVELTD" / "SEM");
            fs::create_directories(dir / "WKORVELTD" / "SEM");
        };
        const Step run = best_of(rounds, [&](std::uint64_t& lines) { return restore(dir, lines); }, clear_data);
        const std::uint64_t data_bytes = folder_bytes(dir / "WKORVELTD" / "SEM");
        const std::uint64_t set_bytes = folder_bytes(dir / "WSICH-KORVELTD");
        const auto clear_copy = [&] {
            fs::remove_all(dir / "COPY");
            fs::create_directories(dir / "COPY");
        };
        const Step copy = best_of(rounds, [&](std::uint64_t&) { return plain_copy(*system_on(dir), "C:\\WKORVELTD\\SEM", "C:\\COPY", false); },
                                  clear_copy);
        const Step copy_flushed = best_of(
            rounds, [&](std::uint64_t&) { return plain_copy(*system_on(dir), "C:\\WKORVELTD\\SEM", "C:\\COPY", true); }, clear_copy);
        const Step idle = in_child([] { return true; });

        const double mb = static_cast<double>(data_bytes) / 1e6;
        std::printf("\n%u Teilnehmer: Daten %.1f MB, Sicherung %.1f MB, %llu Prozentanzeigen; beste von %d Runden\n", participants,
                    mb, static_cast<double>(set_bytes) / 1e6, static_cast<unsigned long long>(run.count), rounds);
        const auto row = [&](const char* name, const Step& s, const Step& ref) {
            std::printf("%-28s %8.3f %9.1f %14ld %12.2f%s\n", name, s.seconds, mb / s.seconds, s.peak_kb, s.seconds / ref.seconds,
                        s.ok ? "" : "  FEHLER");
        };
        std::printf("%-28s %8s %9s %14ld\n", "leerer Prozess", "-", "-", idle.peak_kb);
        row("Kopie (Referenz)", copy, copy);
        row("Kopie mit Sichern", copy_flushed, copy);
        row("restore_backup", run, copy);
        std::printf("%-28s %8s %9s %14s %12.2f\n", "  gegen Kopie mit Sichern", "", "", "", run.seconds / copy_flushed.seconds);
        all_ok = all_ok && run.ok && copy.ok && copy_flushed.ok;
    }
    if (own_dir) fs::remove_all(base_dir);
    return all_ok ? 0 : 1;
}
