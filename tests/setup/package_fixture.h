// A medium on drive E: (the package beside the documents and the sample
// set), a target drive D: with the program's folder tree as the install run
// leaves it, and drive C: for the backup folder. The run goes through a
// fault decorator so that a test can make a file "in use" or a write fail.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <cctype>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/records/package_catalogue.h"
#include "common/catalogue_source.h"
#include "platform/fault/fault_system.h"
#include "setup/extract_package.h"
#include "tests/setup/setup_fixture.h"

namespace setup::testing {

// A package image built by hand, so a test can damage any byte of it.
struct PackageImage {
    base::TPackageCatalogue cat;
    std::string data;

    // Adds entry N+1 with `content` cut into chunks of `chunk` bytes; an
    // empty name gets `chunks` as its count and no data (it is passed over).
    PackageImage& add(const std::string& name, const std::string& content, std::size_t chunk = 16384,
                      std::uint16_t chunks_of_empty = 0) {
        base::TPackageEntry& e = cat.entries[cat.count++];
        e.set_name(name);
        if (name.empty()) {
            e.chunk_count = chunks_of_empty;
            return *this;
        }
        std::uint16_t n = 0;
        for (std::size_t at = 0; at < content.size(); at += chunk, ++n) {
            const std::string piece = content.substr(at, chunk);
            std::uint8_t head[2];
            base::put_u16le(head, static_cast<std::uint16_t>(piece.size()));
            data.append(reinterpret_cast<const char*>(head), 2);
            data += piece;
        }
        e.chunk_count = n;
        return *this;
    }
    std::string catalogue_bytes() const {
        std::string out(base::TPackageCatalogue::size, '\0');
        cat.encode(reinterpret_cast<std::uint8_t*>(out.data()));
        return out;
    }
};

// `n` bytes of a pattern that differs per seed, so swapped contents show.
inline std::string pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed * 31 + i / 251) & 0xFF);
    return s;
}

class PackageFixture : public SetupFixture {
protected:
    void SetUp() override {
        SetupFixture::SetUp();
        if (HasFatalFailure()) return;
        add_drive('D');
        add_drive('E');
        for (const char* sub : {"SEM", "TDB", "EXPORT", "BILDER", "SPOOL"})
            std::filesystem::create_directories(drives_['D'] + "/WKORVELTD/" + sub);
        start_ = "D:\\";
    }
    void TearDown() override {
        run_.reset();
        fault_.reset();
        SetupFixture::TearDown();
    }

    platform::fault::FaultSystem& faults() {
        if (!fault_) fault_ = std::make_unique<platform::fault::FaultSystem>(sys());
        return *fault_;
    }
    common::RunContext& run() {
        if (!run_) run_ = std::make_unique<common::RunContext>(faults(), session().app);
        return *run_;
    }

    static const std::string& text_catalogue() {
        static const std::string image = [] {
            std::ifstream in(KORVELT_CATALOGUE_SOURCE, std::ios::binary);
            const std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const auto b = common::compile_catalogue_source(src);
            return b.ok() ? common::catalogue_image(b.records) : std::string();
        }();
        return image;
    }
    // A sound package: entry 1 the text catalogue, then the given entries.
    static PackageImage with_catalogue() {
        PackageImage p;
        p.add("\\WKORVELTD\\TDB\\text.txt", text_catalogue());
        return p;
    }

    void put(char drive, const std::string& rel, const std::string& bytes) {
        const std::filesystem::path p = drives_[drive] + "/" + rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string get(char drive, const std::string& rel) const {
        std::ifstream in(drives_.at(drive) + "/" + rel, std::ios::binary);
        if (!in) return "<missing>";
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    bool exists(char drive, const std::string& rel) const {
        return std::filesystem::exists(drives_.at(drive) + "/" + rel);
    }
    void put_medium(const PackageImage& p) {
        put('E', "d_vaskD.000", p.catalogue_bytes());
        put('E', "d_vaskD.dat", p.data);
    }
    void put_documents() {
        put('E', "KORVELT-Handbuch.pdf", "handbuch");
        put('E', "Informationen zu KORVELT-Demo.pdf", "info");
        put('E', "Ratgeber f\xC3\xBCr Vereinsbuchf\xC3\xBChrung.pdf", "ratgeber");
        put('E', "Struktur des Kontenrahmens.pdf", "struktur");
    }
    void put_sample_set() {
        put('E', "SEM00000.W01", "catalogue of the set");
        put('E', "SEM00000.001", pattern(40000, 9));
    }

    // Runs the extraction from E:\ with a status line that the transcript shows.
    void extract() {
        forms::Form window(session().app, "Tsetupfrm");
        forms::Label status(window, "Label5");
        status.set_status_line(true);
        run().state.setup_source_dir = "E:\\";
        extract_package(run(), status);
        status_text_ = status.text();
    }
    // The plain messages shown, in order.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& l : session_->transcript().lines())
            if (l.rfind("message ", 0) == 0) out.push_back(l);
        return out;
    }
    // The host entries below the root that are not the drives' own folders.
    std::set<std::string> outside_drives() const {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(root_)) {
            bool drive = false;
            for (const auto& [l, dir] : drives_) drive = drive || e.path() == std::filesystem::path(dir);
            if (!drive && e.path().filename() != "mutex") out.insert(e.path().string());
        }
        return out;
    }

    // Temporaries of the extraction left on any drive (host paths).
    std::vector<std::string> temporaries() const {
        std::vector<std::string> out;
        for (const auto& [l, dir] : drives_)
            for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
                std::string name = e.path().filename().string();
                for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                if (name.size() >= 6 && name.compare(name.size() - 6, 6, ".kvtmp") == 0) out.push_back(e.path().string());
            }
        return out;
    }

    std::unique_ptr<platform::fault::FaultSystem> fault_;
    std::unique_ptr<common::RunContext> run_;
    std::string status_text_;
};

}  // namespace setup::testing
