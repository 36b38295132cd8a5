// The 3.51 -> 3.52 conversion of large participant files, beside two
// references measured in the same run on the same data: a plain copy of
// "tlndat.dat" through the same file layer (the floor), and SQLite building
// four equivalent indexes over the same keys. Each step runs in its own
// child process, so its peak memory is its own.
//
// The index rebuild of the converted folder is measured too. Without
// --participants: 10,000, 20,000, 100,000 and 1,000,000 participants (the
// last needs about 8 GB of disk); best of 3 rounds unless --repeat says
// otherwise. The CPU column is the child's user and system time: on a
// machine shared with others it moves less than the wall time.
//
//   conversion_bench [--participants N]... [--dir HOST_FOLDER] [--cache PAGES] [--small PAGES] [--spill BYTES] [--repeat R] [--quick]
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/records/participant_record.h"
#include "bench/support/measure.h"
#include "common/copy_file.h"
#include "common/run_state.h"
#include "data/check.h"
#include "data/keys.h"
#include "data/reindex.h"
#include "data/sample.h"
#include "data/umsetzrout_run.h"
#include "platform/fault/fault_system.h"

namespace {

namespace fs = std::filesystem;

using bench::in_child;
using bench::Step;
using bench::system_on;

const std::string sem = "C:\\WKORVELTD\\SEM";

// SQLite: every live record of the old file converted and inserted with its
// four keys; the indexes exist from the start, so they grow as ours do.
// Index 2 refuses a number twice, as ours does: a repeated number is stored as NULL.
bool sqlite_build(const fs::path& folder, std::uint64_t& statements) {
    const fs::path db_path = folder / "reference.sqlite";
    fs::remove(db_path);
    sqlite3* db = nullptr;
    if (sqlite3_open(db_path.c_str(), &db) != SQLITE_OK) return false;
    auto exec = [&](const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
    bool ok = exec("CREATE TABLE tln(nr INTEGER PRIMARY KEY, rec BLOB, k1 BLOB, k2 BLOB, k3 BLOB, k4 BLOB)") &&
              exec("CREATE INDEX ix1 ON tln(k1, nr)") && exec("CREATE UNIQUE INDEX ix2 ON tln(k2)") &&
              exec("CREATE INDEX ix3 ON tln(k3, nr)") && exec("CREATE INDEX ix4 ON tln(k4, nr)") && exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO tln VALUES(?,?,?,?,?,?)", -1, &insert, nullptr) == SQLITE_OK;
    FILE* in = std::fopen((folder / "tlndat.dat").c_str(), "rb");
    ok = ok && in != nullptr;
    std::vector<std::uint8_t> block(64 * base::TParticipantRecord351::size);
    base::TParticipantRecord351 old;
    base::TParticipantRecord rec;
    std::unordered_set<std::string> numbers;
    std::int64_t n = 0;
    bool header = true;
    while (ok) {
        const std::size_t got = std::fread(block.data(), base::TParticipantRecord351::size, 64, in);
        for (std::size_t i = 0; i < got && ok; ++i) {
            std::memcpy(old.data(), block.data() + i * base::TParticipantRecord351::size,
                        base::TParticipantRecord351::size);
            if (header || old.free_link() != 0) {
                header = false;
                continue;
            }
            data::copy_participant(old, rec);
            const auto keys = data::participant_keys(rec.data());
            sqlite3_bind_int64(insert, 1, ++n);
            sqlite3_bind_blob(insert, 2, rec.data(), static_cast<int>(base::TParticipantRecord::size), SQLITE_STATIC);
            for (int k = 0; k < 4; ++k) {
                if (k == 1 && !numbers.insert(keys[1]).second) {
                    sqlite3_bind_null(insert, 4);
                    continue;
                }
                sqlite3_bind_blob(insert, 3 + k, keys[k].data(), static_cast<int>(keys[k].size()), SQLITE_TRANSIENT);
            }
            ok = sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
            ++statements;
        }
        if (got < 64) break;
    }
    if (in) std::fclose(in);
    sqlite3_finalize(insert);
    ok = ok && exec("COMMIT");
    sqlite3_close(db);
    return ok;
}

// The machine's load (1, 5, 15 minutes), to tell a quiet run from a busy one.
std::string load_average() {
    std::string text = "?";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        char buf[64] = {};
        if (std::fgets(buf, sizeof buf, f)) {
            text = buf;
            // The first three fields only.
            std::size_t end = 0;
            for (int field = 0; field < 3 && end != std::string::npos; ++field) end = text.find(' ', end + 1);
            text = text.substr(0, end);
        }
        std::fclose(f);
    }
    return text;
}

void restore(const fs::path& pristine, const fs::path& folder) {
    fs::remove_all(folder);
    fs::copy(pristine, folder);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::int64_t> sizes;
    fs::path dir = fs::temp_directory_path();
    data::EngineOptions engine = data::conversion_engine;
    int repeat = 3;
    bool quick = false;  // only the copy and the conversion, for trying settings
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--participants" && i + 1 < argc) {
            sizes.push_back(std::atoll(argv[++i]));
        } else if (a == "--dir" && i + 1 < argc) {
            dir = argv[++i];
        } else if (a == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--cache" && i + 1 < argc) {
            engine.cache_pages = static_cast<std::size_t>(std::atoll(argv[++i]));
        } else if (a == "--quick") {
            quick = true;
        } else if (a == "--small" && i + 1 < argc) {
            engine.small_cache_pages = static_cast<std::size_t>(std::atoll(argv[++i]));
        } else if (a == "--spill" && i + 1 < argc) {
            engine.spill_bytes = static_cast<std::size_t>(std::atoll(argv[++i]));
        } else {
            std::fprintf(stderr, "Aufruf: conversion_bench [--participants N]... [--dir ORDNER] [--cache SEITEN] [--small SEITEN] [--spill BYTES] [--repeat R] [--quick]\n");
            return 2;
        }
    }
    // From a small office to a very large one; memory must stay flat.
    if (sizes.empty()) sizes = {10000, 20000, 100000, 1000000};
    const fs::path root = dir / ("korvelt-conversion-bench-" + std::to_string(::getpid()));

    std::printf("%-10s %-28s %10s %10s %12s %14s %10s\n", "Teilnehmer", "Schritt", "Sekunden", "CPU-Sek.", "Sätze/s",
                "Dateiop./Satz", "Spitze KB");
    bool all_ok = true;
    for (const std::int64_t n : sizes) {
        const fs::path c = root / std::to_string(n);
        const fs::path folder = c / "WKORVELTD" / "SEM";
        const fs::path pristine = root / (std::to_string(n) + "-pristine");
        fs::create_directories(folder);
        // In a child too, so that this process stays small and the children
        // forked from it measure only their own memory.
        const Step made = in_child([&](std::uint64_t&) {
            auto sys = system_on(c);
            data::SampleOptions o;
            o.participants = n;
            o.seed = 2026;
            std::string error;
            if (!data::write_sample(*sys, sem, o, error)) std::fprintf(stderr, "%s\n", error.c_str());
            return error.empty();
        });
        if (!made.ok) return 1;
        fs::copy(folder, pristine);

        // Each round measures every step once, in the same order; the best
        // time of each step counts (the machine may be busy with others).
        Step copy, conversion, reindex, sqlite;
        bool clean = true;
        auto keep = [](Step& best, const Step& s) {
            if (best.seconds == 0) {
                best = s;
                return;
            }
            const bool ok = best.ok && s.ok;
            const long peak = std::max(best.peak_kb, s.peak_kb);
            if (s.seconds < best.seconds) best = s;
            best.ok = ok;
            best.peak_kb = peak;
        };
        const std::string load_before = load_average();
        for (int round = 0; round < repeat; ++round) {
            keep(copy, in_child([&](std::uint64_t& ops) {
                     auto sys = system_on(c);
                     platform::fault::FaultSystem counting(*sys);
                     common::RunState state;
                     const bool ok = common::copy_file(counting, state, sem + "\\tlndat.dat", sem + "\\kopie.dat");
                     ops = counting.file_ops();
                     return ok;
                 }));
            restore(pristine, folder);
            keep(conversion, in_child([&](std::uint64_t& ops) {
                     auto sys = system_on(c);
                     platform::fault::FaultSystem counting(*sys);
                     common::RunState state;
                     data::ParticipantConversion conv(counting, state, data::ConversionHooks{}, sem, engine);
                     const bool ok = conv.run() == data::ConversionOutcome::converted;
                     ops = counting.file_ops();
                     return ok;
                 }));
            if (quick) continue;
            keep(reindex, in_child([&](std::uint64_t& ops) {
                     auto sys = system_on(c);
                     platform::fault::FaultSystem counting(*sys);
                     const bool ok = data::rebuild_participant_indexes(counting, sem, engine).outcome ==
                                     data::ReindexOutcome::rebuilt;
                     ops = counting.file_ops();
                     return ok;
                 }));
            clean = clean && in_child([&](std::uint64_t&) {
                                 auto sys = system_on(c);
                                 const data::CheckResult r = data::check_participant_files(*sys, sem);
                                 return r.clean() && r.live_records == n;
                             }).ok;
            restore(pristine, folder);
            keep(sqlite, in_child([&](std::uint64_t& statements) { return sqlite_build(folder, statements); }));
        }
        auto row = [&](const char* what, const Step& s, bool per_record_ops) {
            std::printf(
                "%-10lld %-28s %10.3f %10.3f %12.0f %14s %10ld%s\n", static_cast<long long>(n), what, s.seconds,
                s.cpu_seconds, static_cast<double>(n) / s.seconds,
                per_record_ops ? std::to_string(static_cast<double>(s.count) / static_cast<double>(n)).c_str() : "-",
                s.peak_kb, s.ok ? "" : "  FEHLGESCHLAGEN");
        };
        row("Kopie tlndat.dat", copy, true);
        row("Umsetzung 3.51 -> 3.52", conversion, true);
        row("SQLite, 4 Indizes", sqlite, false);
        row("Neuaufbau der 4 Indizes", reindex, true);
        std::printf("%-10lld Verhältnis Umsetzung/Kopie %.2f, Umsetzung/SQLite %.2f, Neuaufbau/Kopie %.2f; "
                    "Prüfung %s; bestes von %d Läufen, Last %s -> %s\n",
                    static_cast<long long>(n), conversion.seconds / copy.seconds, conversion.seconds / sqlite.seconds,
                    reindex.seconds / copy.seconds, clean ? "fehlerfrei" : "MIT FEHLERN", repeat, load_before.c_str(),
                    load_average().c_str());
        all_ok = all_ok && copy.ok && conversion.ok && sqlite.ok && reindex.ok && clean;
        fs::remove_all(c);
        fs::remove_all(pristine);
    }
    fs::remove_all(root);
    return all_ok ? 0 : 1;
}
