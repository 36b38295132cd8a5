// Extraction of a distribution package of 30 files against a plain copy of
// the same files through the same file layer, measured in the same run.
// Each step runs in its own child process so that its peak memory is its
// own; a second, smaller package shows whether memory grows with the size.
//
//   extraction_bench [--mb TOTAL] [--dir HOST_FOLDER] [--rounds R]
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/support/measure.h"
#include "common/catalogue_source.h"
#include "common/run_context.h"
#include "forms/headless/headless.h"
#include "setup/extract_package.h"
#include "setup/package/package_writer.h"

namespace {

namespace fs = std::filesystem;

using bench::Step;
using bench::best_of;
using bench::in_child;

constexpr int files = 30;
const char* const tree[] = {"WKORVELTD", "WKORVELTD/SEM", "WKORVELTD/TDB", "WKORVELTD/EXPORT", "WKORVELTD/BILDER",
                            "WKORVELTD/SPOOL"};

std::unique_ptr<platform::posix::PosixSystem> machine(const fs::path& dir) {
    platform::posix::PosixConfig config;
    config.drives['C'] = (dir / "c").string();
    config.drives['D'] = (dir / "d").string();
    config.drives['E'] = (dir / "e").string();
    config.current_directory = "D:\\";
    config.mutex_folder = (dir / "mutex").string();
    return std::make_unique<platform::posix::PosixSystem>(std::move(config));
}

std::string target_name(int k) {
    return k == 1 ? "\\WKORVELTD\\TDB\\text.txt" : "\\WKORVELTD\\prog" + std::to_string(k) + ".dat";
}

// The medium on E: (package of `total` bytes) and its source files in E:\src.
bool make_medium(const fs::path& dir, std::uint64_t total) {
    std::ifstream in(KORVELT_CATALOGUE_SOURCE, std::ios::binary);
    const std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto cat = common::compile_catalogue_source(src);
    if (!cat.ok()) return false;
    fs::create_directories(dir / "e" / "src");
    fs::create_directories(dir / "c");
    std::ofstream(dir / "e" / "src" / "f1", std::ios::binary) << common::catalogue_image(cat.records);
    std::mt19937_64 rng(42);
    std::vector<char> block(1 << 20);
    const std::uint64_t each = total / (files - 1);
    for (int k = 2; k <= files; ++k) {
        std::ofstream out(dir / "e" / "src" / ("f" + std::to_string(k)), std::ios::binary);
        for (std::uint64_t left = each; left > 0;) {
            for (std::size_t i = 0; i < block.size(); i += 8) {
                const std::uint64_t v = rng();
                std::memcpy(block.data() + i, &v, 8);
            }
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
            out.write(block.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
    }
    auto sys = machine(dir);
    std::vector<package::PackageSource> entries;
    for (int k = 1; k <= files; ++k) entries.push_back({"E:\\src\\f" + std::to_string(k), target_name(k)});
    std::vector<package::BuildFault> faults;
    return package::write_package(*sys, "E:\\", entries, faults);
}

// Each step starts with no write-back of the step before still running.
void fresh_target(const fs::path& dir) {
    fs::remove_all(dir / "d");
    for (const char* f : tree) fs::create_directories(dir / "d" / f);
    ::sync();
}

bool extract(const fs::path& dir) {
    auto sys = machine(dir);
    forms::headless::Session session{forms::headless::HeadlessConfig{}};
    common::RunContext ctx(*sys, session.app);
    ctx.state.setup_source_dir = "E:\\";
    forms::Form window(session.app, "Tsetupfrm");
    forms::Label status(window, "Label5");
    setup::extract_package(ctx, status);
    return ctx.state.run_ok == 1;
}

// The reference: the same 30 files copied in 64 KiB pieces through the same file layer.
bool plain_copy(const fs::path& dir) {
    auto sys = machine(dir);
    std::vector<std::uint8_t> buf(64 * 1024);
    for (int k = 1; k <= files; ++k) {
        platform::FileHandle in, out;
        if (sys->open_file("E:\\src\\f" + std::to_string(k), platform::OpenMode::read_only, 1, in) != 0) return false;
        if (sys->create_file(target_name(k), 1, out) != 0) return false;
        for (;;) {
            std::uint32_t got = 0, put = 0;
            const auto r = sys->read(in, buf.data(), static_cast<std::uint32_t>(buf.size()), got);
            if (got > 0 && (sys->write(out, buf.data(), got, put) != 0 || put != got)) return false;
            if (r != 0) break;
        }
        sys->close(in);
        if (sys->close(out) != 0) return false;
    }
    return true;
}

struct Result {
    std::uint64_t bytes = 0;
    Step copy, extraction;
};

Result measure(const fs::path& dir, std::uint64_t total, int rounds) {
    Result r;
    if (!in_child([&] { return make_medium(dir, total); }).ok) {
        std::fprintf(stderr, "extraction_bench: Paket konnte nicht erzeugt werden\n");
        std::exit(1);
    }
    r.bytes = fs::file_size(dir / "e" / "d_vaskD.dat");
    // Alternating, so that neither step always meets a warmer cache.
    for (int i = 0; i < rounds; ++i) {
        const Step c = best_of(1, [&] { return plain_copy(dir); }, [&] { fresh_target(dir); });
        const Step e = best_of(1, [&] { return extract(dir); }, [&] { fresh_target(dir); });
        if (i == 0 || c.seconds < r.copy.seconds) r.copy = c;
        if (i == 0 || e.seconds < r.extraction.seconds) r.extraction = e;
    }
    fs::remove_all(dir / "e");
    fs::remove_all(dir / "d");
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t total_mb = 100;
    int rounds = 3;
    fs::path dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--mb") total_mb = std::max<std::uint64_t>(1, std::strtoull(argv[i + 1], nullptr, 10));
        else if (a == "--dir") dir = argv[i + 1];
        else if (a == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    const bool own_dir = dir.empty();
    if (own_dir) {
        std::string pattern = (fs::temp_directory_path() / "korvelt-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
    }

    const Step idle = in_child([] { return true; });
    const Result big = measure(dir, total_mb * 1'000'000, rounds);
    const Result small = measure(dir, std::max<std::uint64_t>(1, total_mb / 10) * 1'000'000, rounds);

    std::printf("Paket: %d Dateien; beste von %d Runden, Kopie und Entpacken abwechselnd\n", files, rounds);
    std::printf("%-28s %10s %8s %9s %14s %9s\n", "Schritt", "MB", "s", "MB/s", "Spitze RSS KB", "x Kopie");
    std::printf("%-28s %10s %8s %9s %14ld\n", "leerer Prozess", "-", "-", "-", idle.peak_kb);
    const auto row = [](const char* name, const Result& r, const Step& s) {
        const double mb = static_cast<double>(r.bytes) / 1e6;
        std::printf("%-28s %10.1f %8.3f %9.1f %14ld %9.2f%s\n", name, mb, s.seconds, mb / s.seconds, s.peak_kb,
                    s.seconds / r.copy.seconds, s.ok ? "" : "  FEHLER");
    };
    row("Kopie (Referenz)", big, big.copy);
    row("extract_package", big, big.extraction);
    row("Kopie (Referenz), klein", small, small.copy);
    row("extract_package, klein", small, small.extraction);
    if (own_dir) fs::remove_all(dir);
    return big.copy.ok && big.extraction.ok && small.copy.ok && small.extraction.ok ? 0 : 1;
}
