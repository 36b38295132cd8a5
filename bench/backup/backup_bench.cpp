// Backup make and unpack of a large data folder, beside a plain copy of the
// same files through the same file layer, measured in the same run. Each
// step runs in its own child process so that its peak memory is its own.
//
//   backup_bench [--participants N] [--dir HOST_FOLDER] [--rounds R]
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "backup/backup_reader.h"
#include "backup/backup_set.h"
#include "backup/backup_writer.h"
#include "bench/backup/plain_copy.h"
#include "bench/support/measure.h"
#include "tests/backup/data_folder_gen.h"

namespace {

namespace fs = std::filesystem;

using bench::Step;
using bench::best_of;
using bench::folder_bytes;
using bench::in_child;
using bench::plain_copy;
using bench::system_on;

}  // namespace

int main(int argc, char** argv) {
    std::uint32_t participants = 100000;
    int rounds = 3;
    fs::path dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--participants") participants = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        else if (a == "--dir") dir = argv[i + 1];
        else if (a == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    const bool own_dir = dir.empty();
    if (own_dir) {
        std::string pattern = (fs::temp_directory_path() / "korvelt-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
    }

    const Step gen = in_child([&] {
        backup_test::write_data_folder(dir / "WKORVELTD" / "SEM", {.participants = participants});
        fs::create_directories(dir / "WSICH-KORVELTD");
        return true;
    });
    if (!gen.ok) {
        std::fprintf(stderr, "backup_bench: Datenordner konnte nicht erzeugt werden\n");
        return 1;
    }
    const std::uint64_t data_bytes = folder_bytes(dir / "WKORVELTD" / "SEM");

    const Step idle = in_child([] { return true; });
    const Step copy = best_of(rounds, [&] { return plain_copy(*system_on(dir), "C:\\WKORVELTD\\SEM", "C:\\COPY"); },
                              [&] { fs::remove_all(dir / "COPY"); fs::create_directories(dir / "COPY"); });
    const Step make = best_of(rounds, [&] {
        auto sys = system_on(dir);
        return backup::make_backup_set(*sys, "C:\\WKORVELTD\\SEM", "C:\\WSICH-KORVELTD", 1).ok();
    }, [] {});
    const std::uint64_t set_bytes = folder_bytes(dir / "WSICH-KORVELTD");
    const Step unpack = best_of(rounds, [&] {
        auto sys = system_on(dir);
        backup::SetReader reader(*sys);
        return reader.open(backup::set_paths("C:\\WSICH-KORVELTD", 1)).ok() && reader.unpack("C:\\T").ok();
    }, [&] { fs::remove_all(dir / "T"); fs::create_directories(dir / "T" / "WKORVELTD" / "SEM"); });

    const double mb = static_cast<double>(data_bytes) / 1e6;
    std::printf("Datenordner: %u Teilnehmer, %.1f MB; Sicherung %.1f MB (%.0f %%); beste von %d Runden\n", participants, mb,
                static_cast<double>(set_bytes) / 1e6, 100.0 * static_cast<double>(set_bytes) / static_cast<double>(data_bytes),
                rounds);
    std::printf("%-22s %8s %9s %14s %12s\n", "Schritt", "s", "MB/s", "Spitze RSS KB", "x Kopie");
    const auto row = [&](const char* name, const Step& s) {
        std::printf("%-22s %8.3f %9.1f %14ld %12.2f%s\n", name, s.seconds, mb / s.seconds, s.peak_kb, s.seconds / copy.seconds,
                    s.ok ? "" : "  FEHLER");
    };
    std::printf("%-22s %8s %9s %14ld\n", "leerer Prozess", "-", "-", idle.peak_kb);
    row("Kopie (Referenz)", copy);
    row("backup make", make);
    row("backup unpack", unpack);
    if (own_dir) fs::remove_all(dir);
    return copy.ok && make.ok && unpack.ok ? 0 : 1;
}
