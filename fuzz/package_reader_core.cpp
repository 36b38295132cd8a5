#include "fuzz/package_reader_core.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "base/records/package_catalogue.h"
#include "setup/package/package_reader.h"

namespace package_fuzz {

namespace fs = std::filesystem;
using fuzz_support::write_host;

namespace {

const char* const tree[] = {"WKORVELTD", "WKORVELTD/SEM", "WKORVELTD/TDB", "WKORVELTD/EXPORT", "WKORVELTD/BILDER",
                            "WKORVELTD/SPOOL"};

}  // namespace

ReaderHarness::ReaderHarness() {
    fs::create_directories(root_ / "M");
    fs::create_directories(root_ / "T");
    platform::posix::PosixConfig config;
    config.drives['E'] = (root_ / "M").string();
    config.drives['D'] = (root_ / "T").string();
    config.current_directory = "D:\\";
    config.mutex_folder = (root_ / "mutex").string();
    sys_ = std::make_unique<platform::posix::PosixSystem>(std::move(config));
}

RunOutcome ReaderHarness::run(const std::uint8_t* data, std::size_t size) {
    RunOutcome o;
    const std::size_t cat = std::min(size, base::TPackageCatalogue::size);
    write_host(root_ / "M" / "d_vaskD.000", data, cat);
    write_host(root_ / "M" / "d_vaskD.dat", data + cat, size - cat);
    std::error_code ec;
    fs::remove_all(root_ / "T", ec);
    for (const char* f : tree) fs::create_directories(root_ / "T" / f);

    package::PackageReader reader(*sys_);
    package::Fault f = reader.open("E:\\");
    o.opened = f.ok();
    if (f.ok()) f = reader.check_catalogue();
    o.catalogue_ok = o.opened && f.ok();
    if (!f.ok() && f.message.empty()) o.violation = "fault without a message";

    // As the extraction does: entries in order; one whose target cannot be
    // created is read past; a fault removes the file being written and stops.
    for (std::size_t k = 1; o.catalogue_ok && k <= reader.entry_count() && f.ok(); ++k) {
        const base::TPackageEntry& e = reader.catalogue().entries[k - 1];
        if (e.name_length == 0) continue;
        if (e.name_length > base::TPackageEntry::name_capacity || !package::safe_entry_name(e.name()))
            o.violation = "an entry passed the check with a damaged name";
        const std::string name(e.name());
        platform::FileHandle target;
        if (sys_->create_file(name, 1, target) != platform::code::ok) target = {};
        package::EntryData written;
        f = reader.copy_entry(k, target, &written);
        if (target.valid()) {
            std::uint64_t bytes = 0;
            sys_->file_bytes(target, bytes);
            sys_->close(target);
            if (f.ok() && bytes != written.bytes) o.violation = "file size differs from its chunks";
            if (!f.ok()) sys_->delete_file(name);
        }
        if (written.chunks > e.chunk_count) o.violation = "more chunks read than the entry has";
        if (!f.ok() && f.message.empty()) o.violation = "fault without a message";
        if (!f.ok() && f.entry != k) o.violation = "fault names another entry";
    }
    o.stop_step = f.step;
    if (reader.data_position() > reader.data_size()) o.violation = "read beyond the data file";

    // Whatever the names say, files appear only below the target drive.
    for (auto it = fs::recursive_directory_iterator(root_ / "T"); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path rel = it->path().lexically_relative(root_ / "T");
        if (it->is_directory()) {
            if (std::none_of(std::begin(tree), std::end(tree), [&](const char* t) { return rel == fs::path(t); }))
                o.violation = "folder written: " + rel.string();
        } else {
            ++o.files_written;
        }
    }
    for (const auto& e : fs::directory_iterator(root_)) {
        const auto n = e.path().filename();
        if (n != "M" && n != "T" && n != "mutex") o.violation = "written beside the drives: " + e.path().string();
    }
    for (const auto& e : fs::directory_iterator(root_ / "M")) {
        const auto n = e.path().filename();
        if (n != "d_vaskD.000" && n != "d_vaskD.dat") o.violation = "written onto the medium: " + n.string();
    }
    if (!o.catalogue_ok && o.files_written != 0) o.violation = "a refused catalogue wrote files";
    return o;
}

}  // namespace package_fuzz
