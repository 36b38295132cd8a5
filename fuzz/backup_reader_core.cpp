#include "fuzz/backup_reader_core.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "base/records/backup_catalogue.h"

namespace backup_fuzz {

namespace fs = std::filesystem;
using fuzz_support::write_host;

namespace {

struct Count : backup::UnpackObserver {
    std::uint64_t records = 0;
    std::size_t open_index = 0;
    bool order_broken = false;
    void begin_file(std::size_t index, const base::TBackupCatalogueEntry&) override {
        if (open_index != 0) order_broken = true;
        open_index = index;
    }
    void record_written(std::size_t index, std::uint32_t, std::span<const std::uint8_t>) override {
        if (index != open_index) order_broken = true;
        ++records;
    }
    void end_file(std::size_t index, const base::TBackupCatalogueEntry&, std::uint32_t) override {
        if (index != open_index) order_broken = true;
        open_index = 0;
    }
};

}  // namespace

ReaderHarness::ReaderHarness() {
    fs::create_directories(root_ / "S");
    platform::posix::PosixConfig config;
    config.drives['C'] = root_.string();
    sys_ = std::make_unique<platform::posix::PosixSystem>(std::move(config));
}

RunOutcome ReaderHarness::run(const std::uint8_t* data, std::size_t size) {
    RunOutcome o;
    const std::size_t cat = std::min(size, base::TBackupCatalogue::size);
    write_host(root_ / "S" / "SEM00001.W01", data, cat);
    write_host(root_ / "S" / "SEM00001.001", data + cat, size - cat);
    std::error_code ec;
    fs::remove_all(root_ / "T", ec);
    fs::create_directories(root_ / "T" / "WKORVELTD" / "SEM");

    backup::SetReader reader(*sys_);
    backup::ReadResult r = reader.open(backup::set_paths("C:\\S", 1));
    o.opened = r.ok();
    bool refused = false;
    std::uint64_t checked_records = 0;
    if (r.ok()) {
        std::vector<backup::SetFault> faults;
        r = reader.check(faults);
        refused = !faults.empty();
        if (refused == reader.verdict().ok()) o.violation = "verdict differs from the faults";
        checked_records = reader.total_records();
        for (const auto& f : faults)
            if (f.message.empty()) o.violation = "fault without a message";
    }
    Count count;
    if (r.ok()) r = reader.unpack("C:\\T", &count);
    o.outcome = r.outcome;
    if (!r.ok() && r.message.empty()) o.violation = "failure without a message";
    if (refused && r.outcome != backup::ReadOutcome::damaged) o.violation = "a refused set was unpacked";
    if (r.ok() && count.records != checked_records) o.violation = "records written differ from the check";
    if (count.order_broken) o.violation = "observer calls out of order";

    // Whatever the catalogue says, files appear only directly in the data folder.
    for (auto it = fs::recursive_directory_iterator(root_ / "T"); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path rel = it->path().lexically_relative(root_ / "T");
        if (it->is_directory()) {
            if (rel != "WKORVELTD" && rel != fs::path("WKORVELTD") / "SEM") o.violation = "folder written: " + rel.string();
        } else if (rel.parent_path() != fs::path("WKORVELTD") / "SEM") {
            o.violation = "file written outside the data folder: " + rel.string();
        } else {
            ++o.files_written;
        }
    }
    for (const auto& e : fs::directory_iterator(root_))
        if (e.path().filename() != "S" && e.path().filename() != "T") o.violation = "written beside the target: " + e.path().string();
    // Nothing changes the set between the check and the rebuild here, so a
    // damaged set is always refused before its first file.
    if (r.outcome == backup::ReadOutcome::damaged && o.files_written != 0) o.violation = "a damaged set left files behind";
    return o;
}

}  // namespace backup_fuzz
