// Extraction of a distribution package of 30 files against a plain copy of
// the same files through the same file layer, measured in the same run.
// The extraction writes every file under its temporary name, forces it to
// disk and then renames it into place; the reference is the copy that also
// forces each file to disk (the one without is shown beside it). The update
// runs over an installation of the same files with older contents; its
// extra disk space is the peak of the target drive's bytes during the run
// over those before it. Each step runs in its own child process so that
// its peak memory is its own; a second, smaller package shows whether
// memory grows with the size.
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
#include "platform/fault/fault_system.h"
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

// The target drive's bytes (all files below it).
std::uint64_t drive_bytes(const fs::path& d) {
    std::uint64_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(d)) n += e.is_regular_file() ? e.file_size() : 0;
    return n;
}

// Watches the target drive's bytes after every operation that can change them.
class DiskWatch : public platform::fault::FaultSystem {
public:
    DiskWatch(platform::System& inner, fs::path d) : FaultSystem(inner), d_(std::move(d)), peak_(drive_bytes(d_)) {}
    std::uint64_t peak() const { return peak_; }
    platform::Result close(platform::FileHandle f) override { return look(FaultSystem::close(f)); }
    platform::Result rename_file(const std::string& a, const std::string& b) override {
        return look(FaultSystem::rename_file(a, b));
    }
    platform::Result delete_file(const std::string& p) override { return look(FaultSystem::delete_file(p)); }

private:
    platform::Result look(platform::Result r) {
        peak_ = std::max(peak_, drive_bytes(d_));
        return r;
    }
    fs::path d_;
    std::uint64_t peak_;
};

// The installation the update finds: every file of the package there with
// other contents of the same size (the catalogue a readable one).
void older_installation(const fs::path& dir) {
    fresh_target(dir);
    for (int k = 1; k <= files; ++k) {
        const fs::path src = dir / "e" / "src" / ("f" + std::to_string(k));
        std::string rel = target_name(k).substr(1);
        std::replace(rel.begin(), rel.end(), '\\', '/');
        if (k == 1) {
            fs::copy_file(src, dir / "d" / rel);
        } else {
            std::ofstream(dir / "d" / rel, std::ios::binary) << "alt";
            fs::resize_file(dir / "d" / rel, fs::file_size(src));
        }
    }
    ::sync();
}

// `extra` (when given): the peak of the target drive's bytes during the run over those before it.
// The watch looks at the drive after every operation: a run of its own, not timed.
bool extract(const fs::path& dir, std::uint64_t* extra = nullptr) {
    auto host = machine(dir);
    const std::uint64_t before = extra ? drive_bytes(dir / "d") : 0;
    std::unique_ptr<DiskWatch> watch;
    if (extra) watch = std::make_unique<DiskWatch>(*host, dir / "d");
    platform::System& sys = watch ? static_cast<platform::System&>(*watch) : *host;
    forms::headless::Session session{forms::headless::HeadlessConfig{}};
    common::RunContext ctx(sys, session.app);
    ctx.state.setup_source_dir = "E:\\";
    forms::Form window(session.app, "Tsetupfrm");
    forms::Label status(window, "Label5");
    setup::extract_package(ctx, status);
    if (extra) *extra = watch->peak() - before;
    return ctx.state.run_ok == 1;
}

// The reference: the same 30 files copied in 64 KiB pieces through the same
// file layer, each forced to disk when `flush`.
bool plain_copy(const fs::path& dir, bool flush) {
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
        if (flush && sys->flush(out) != 0) return false;
        if (sys->close(out) != 0) return false;
    }
    return true;
}

struct Result {
    std::uint64_t bytes = 0;      // of the package's data file
    std::uint64_t new_bytes = 0;  // of the files it installs
    std::uint64_t update_extra = 0;
    Step unflushed, copy, extraction, copy_over, update;
};

Result measure(const fs::path& dir, std::uint64_t total, int rounds) {
    Result r;
    if (!in_child([&] { return make_medium(dir, total); }).ok) {
        std::fprintf(stderr, "extraction_bench: Paket konnte nicht erzeugt werden\n");
        std::exit(1);
    }
    r.bytes = fs::file_size(dir / "e" / "d_vaskD.dat");
    for (int k = 1; k <= files; ++k) r.new_bytes += fs::file_size(dir / "e" / "src" / ("f" + std::to_string(k)));
    const auto keep_best = [](Step& best, const Step& s, int i) {
        if (i == 0 || !s.ok || (best.ok && s.seconds < best.seconds)) best = s;
    };
    // Alternating, so that neither step always meets a warmer cache.
    for (int i = 0; i < rounds; ++i) {
        keep_best(r.unflushed, best_of(1, [&] { return plain_copy(dir, false); }, [&] { fresh_target(dir); }), i);
        keep_best(r.copy, best_of(1, [&] { return plain_copy(dir, true); }, [&] { fresh_target(dir); }), i);
        keep_best(r.extraction, best_of(1, [&] { return extract(dir); }, [&] { fresh_target(dir); }), i);
        keep_best(r.copy_over, best_of(1, [&] { return plain_copy(dir, true); }, [&] { older_installation(dir); }), i);
        keep_best(r.update, best_of(1, [&] { return extract(dir); }, [&] { older_installation(dir); }), i);
    }
    const Step watched = best_of(
        1, [&](std::uint64_t& extra) { return extract(dir, &extra); }, [&] { older_installation(dir); });
    r.update.ok = r.update.ok && watched.ok;
    r.update_extra = watched.count;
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
    std::printf("Bezug: Kopie, jede Datei auf die Platte gezwungen (wie das Entpacken); fuer das Update die Kopie ueber die alten Dateien\n");
    std::printf("%-34s %10s %8s %9s %14s %9s\n", "Schritt", "MB", "s", "MB/s", "Spitze RSS KB", "x Bezug");
    std::printf("%-34s %10s %8s %9s %14ld\n", "leerer Prozess", "-", "-", "-", idle.peak_kb);
    const auto row = [](const char* name, const Result& r, const Step& s, const Step& reference) {
        const double mb = static_cast<double>(r.bytes) / 1e6;
        std::printf("%-34s %10.1f %8.3f %9.1f %14ld %9.2f%s\n", name, mb, s.seconds, mb / s.seconds, s.peak_kb,
                    s.seconds / reference.seconds, s.ok ? "" : "  FEHLER");
    };
    for (const Result* r : {&big, &small}) {
        const bool is_small = r == &small;
        row(is_small ? "Kopie ohne flush, klein" : "Kopie ohne flush", *r, r->unflushed, r->copy);
        row(is_small ? "Kopie (Bezug), klein" : "Kopie (Bezug)", *r, r->copy, r->copy);
        row(is_small ? "extract_package, klein" : "extract_package", *r, r->extraction, r->copy);
        row(is_small ? "Kopie ueber alte Dateien, klein" : "Kopie ueber alte Dateien (Bezug)", *r, r->copy_over,
            r->copy_over);
        row(is_small ? "Update, klein" : "Update", *r, r->update, r->copy_over);
    }
    for (const Result* r : {&big, &small})
        std::printf("Update: zusaetzlicher Platz %.1f MB, neue Dateien %.1f MB (%.3f)\n",
                    static_cast<double>(r->update_extra) / 1e6, static_cast<double>(r->new_bytes) / 1e6,
                    static_cast<double>(r->update_extra) / static_cast<double>(r->new_bytes));
    if (own_dir) fs::remove_all(dir);
    bool ok = true;
    for (const Result* r : {&big, &small})
        ok = ok && r->unflushed.ok && r->copy.ok && r->extraction.ok && r->copy_over.ok && r->update.ok;
    return ok ? 0 : 1;
}
