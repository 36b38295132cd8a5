// A simulated machine for the restore: drive C: holds the program folder
// with the text catalogue and is the current drive; backup sets are written
// to a drive's backup folder, either from a generated data folder or record
// by record.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "backup/backup_set.h"
#include "backup/backup_writer.h"
#include "base/records/backup_catalogue.h"
#include "common/catalogue.h"
#include "common/catalogue_source.h"
#include "tests/backup/data_folder_gen.h"
#include "tests/support/headless_machine.h"

namespace backup::testing {

inline const char* const k_restore_catalogue =
    "E 9406 Bitte einen Laufwerksbuchstaben A bis Z eingeben\n"
    "E 9602 Interner Fehler\n"
    "E 9603 Dateifehler\n"
    "F 9910 Wollen Sie ein anderes Laufwerk angeben\n"
    "H 9420 Hilfe zur Rücksicherung\n"
    "H 9421 Zweite Zeile\n"
    "I 9403 Laufwerk $$$ ist nicht bereit\n"
    "I 9408 Rücksicherung abgebrochen\n"
    "I 9409 Rücksicherung fehlgeschlagen\n"
    "I 9415 Sicherung $$$ eingelesen\n"
    "I 9910 Keine Sicherung auf Laufwerk $$$\n"
    "K 1 k\n"
    "T 9510 Drucken\n"
    "T 9601 Die Daten werden eingelesen\n"
    "T 9602 Fehler\n"
    "T 9603 Abbrechen\n"
    "T 9604 Beenden\n"
    "T 9605 Frage\n"
    "T 9606 Ja\n"
    "T 9607 Nein\n"
    "T 9608 Hilfe\n"
    "T 9609 Hinweis\n"
    "T 9802 Stand\n"
    "T 9907 Laufwerk der Sicherungen:\n"
    "T 9929 Dateifehler-Titel\n"
    "U 2300 Datenrücksicherung\n";

// One file of a hand-made set: its catalogue path, record size, header flag and records.
struct SetFile {
    std::string path;
    std::uint16_t record_size = 0;
    std::uint8_t header_flag = 0;
    std::vector<std::vector<std::uint8_t>> records;
};

inline std::vector<std::vector<std::uint8_t>> numbered_records(std::size_t count, std::size_t size, std::uint8_t tag) {
    std::vector<std::vector<std::uint8_t>> out(count, std::vector<std::uint8_t>(size, 0));
    for (std::size_t i = 0; i < count; ++i) {
        out[i][0] = tag;
        out[i][1] = static_cast<std::uint8_t>(i);
        out[i][2] = static_cast<std::uint8_t>(i >> 8);
        out[i][size - 1] = static_cast<std::uint8_t>(1 + i % 200);
    }
    return out;
}

class RestoreFixture : public test_support::HeadlessMachine {
protected:
    void SetUp() override {
        HeadlessMachine::SetUp();
        if (HasFatalFailure()) return;
        // The restore forces every rebuilt file to the medium; in memory that
        // costs nothing, so the many runs of the crash test stay quick.
        if (std::filesystem::is_directory("/dev/shm")) {
            std::filesystem::remove_all(root_);
            char tmpl[] = "/dev/shm/korvelt-restore-XXXXXX";
            ASSERT_NE(::mkdtemp(tmpl), nullptr);
            root_ = tmpl;
        }
        add_drive('C');
        std::filesystem::create_directories(host('C', "WKORVELTD/SEM"));
        std::filesystem::create_directories(host('C', "WKORVELTD/TDB"));
        write_catalogue();
    }

    std::string add_drive(char letter) {
        std::string dir = root_ + "/" + std::string(1, static_cast<char>(letter - 'A' + 'a'));
        std::filesystem::create_directories(dir);
        drives_[letter] = dir;
        return dir;
    }
    std::filesystem::path host(char drive, const std::string& rel) const { return std::filesystem::path(drives_.at(drive)) / rel; }
    std::filesystem::path data_dir() const { return host('C', "WKORVELTD/SEM"); }
    std::filesystem::path backup_dir(char drive) const { return host(drive, "WSICH-KORVELTD"); }

    void write_catalogue() {
        const auto b = common::compile_catalogue_source(k_restore_catalogue);
        ASSERT_TRUE(b.ok());
        std::ofstream(host('C', "WKORVELTD/TDB/text.txt"), std::ios::binary) << common::catalogue_image(b.records);
    }
    // The run as the install run leaves it before a restore: catalogue loaded, program drive set.
    void start_run() {
        common::load_catalogue(ctx(), "\\WKORVELTD\\TDB");
        ASSERT_EQ(ctx().catalogue.catalogue_ok, 1);
        ctx().state.catalogue_reporting = 1;
        ctx().state.program_drive.assign("C:");
    }

    // A set written record by record; `records_per_percent` as given (the
    // writer's figure when negative).
    void write_set(char drive, std::int32_t number, const std::vector<SetFile>& files, int records_per_percent = -1) {
        std::filesystem::create_directories(backup_dir(drive));
        base::TBackupCatalogue cat;
        cat.count = static_cast<std::uint8_t>(files.size());
        std::vector<std::uint8_t> data;
        std::uint64_t units = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const auto& f = files[i];
            BlockPacker packer(f.record_size, f.header_flag != 0, [&](const std::uint8_t* block) {
                data.insert(data.end(), block, block + block_size);
                return platform::code::ok;
            });
            for (const auto& r : f.records) packer.add(r.data());
            packer.finish();
            units += std::max<std::size_t>(f.records.size(), 1);
            auto& e = cat.entries[i];
            e.path.assign(f.path);
            e.header_flag = f.header_flag;
            e.record_size = f.record_size;
            e.block_count = static_cast<std::uint16_t>(packer.blocks());
        }
        cat.records_per_percent =
            static_cast<std::uint16_t>(records_per_percent >= 0 ? records_per_percent : std::max<std::uint64_t>(units / 100, 1));
        std::vector<std::uint8_t> raw(base::TBackupCatalogue::size);
        cat.encode(raw.data());
        std::ofstream(backup_dir(drive) / catalogue_file_name(number), std::ios::binary)
            .write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
        std::ofstream(backup_dir(drive) / data_file_name(number), std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }

    // A complete set of 22 files made by the set writer from a generated data folder.
    void write_complete_set(char drive, std::int32_t number, std::uint32_t participants, std::uint32_t seed = 1) {
        backup_test::GenOptions o;
        o.participants = participants;
        o.seed = seed;
        const std::string scratch = "scratch" + std::to_string(number);
        backup_test::write_data_folder(host(drive, scratch), o);
        std::filesystem::create_directories(backup_dir(drive));
        platform::posix::PosixSystem sys(config());
        const auto r = make_backup_set(sys, std::string(1, drive) + ":\\" + scratch, std::string(1, drive) + ":\\WSICH-KORVELTD", number);
        ASSERT_TRUE(r.ok()) << r.message;
        std::filesystem::remove_all(host(drive, scratch));
    }

    // Last-write time of both files of a set, `minutes` after a fixed moment.
    void set_time(char drive, std::int32_t number, int minutes) {
        const auto t = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24) + std::chrono::minutes(minutes);
        std::filesystem::last_write_time(backup_dir(drive) / data_file_name(number), t);
        std::filesystem::last_write_time(backup_dir(drive) / catalogue_file_name(number), t);
    }

    // Every file of the data folder with its bytes.
    std::map<std::string, std::string> data_files() const {
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(data_dir())) {
            std::ifstream in(e.path(), std::ios::binary);
            out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return out;
    }
    // Every host entry below the drives with size and time: "nothing touched".
    std::map<std::string, std::string> host_tree() const {
        std::map<std::string, std::string> out;
        for (const auto& [letter, dir] : drives_)
            for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
                std::string v = e.is_directory() ? "dir" : std::to_string(e.file_size());
                v += " " + std::to_string(e.last_write_time().time_since_epoch().count());
                out[e.path().string()] = v;
            }
        return out;
    }
    static std::string bytes(const std::vector<std::vector<std::uint8_t>>& records) {
        std::string s;
        for (const auto& r : records) s.append(reinterpret_cast<const char*>(r.data()), r.size());
        return s;
    }
    std::string text() { return transcript().text(); }
};

}  // namespace backup::testing
