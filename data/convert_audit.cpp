/*
 * Audits 3.51 data before conversion by reading tlndat.dat whole and walking each of the four old
 * index trees, collecting every record number they file under one entry per record. The number
 * comes from the second index and the name from the first. Listed records beyond the file or
 * carrying a free link count as lost, and live records with empty first and second key fields
 * count as blank. An index that cannot be read, fails the header check or links outside the file
 * clears indexes_read; index_problem keeps the last such reason and the audit goes on with the
 * other indexes.
 */
#include "data/convert_audit.h"

#include <algorithm>
#include <array>
#include <map>

#include "base/bytes.h"
#include "base/records/file_header.h"
#include "base/records/index_page.h"
#include "base/records/participant_record.h"
#include "data/check.h"

namespace data {

namespace {

namespace code = platform::code;

constexpr std::array<std::string_view, 4> index_names = {"tlndat.ix1", "tlndat.ix2", "tlndat.ix3", "tlndat.ix4"};
constexpr std::array<std::size_t, 4> key_lengths = {25, 5, 33, 8};

// An empty folder yields the bare name; otherwise a backslash separates folder and name.
std::string join(std::string_view folder, std::string_view name) {
    return folder.empty() ? std::string(name) : std::string(folder) + "\\" + std::string(name);
}

platform::Result read_all(platform::System& system, const std::string& path, std::vector<std::uint8_t>& bytes) {
    platform::FileHandle h;
    // Opened with record size 1, so the counts passed to and returned by read are bytes.
    platform::Result r = system.open_file(path, platform::OpenMode::read_only, 1, h);
    if (r != code::ok) return r;
    std::uint64_t size = 0;
    r = system.file_bytes(h, size);
    if (r == code::ok) {
        bytes.resize(static_cast<std::size_t>(size));
        std::uint32_t done = 0;
        if (size > 0) r = system.read(h, bytes.data(), static_cast<std::uint32_t>(size), done);
        // A read that delivers fewer bytes than the file length is reported as read_past_end; the
        // handle is closed on every path after a successful open.
        if (r == code::ok && done != size) r = code::read_past_end;
    }
    system.close(h);
    return r;
}

}  // namespace

ConversionAudit audit_conversion(platform::System& system, std::string_view folder) {
    ConversionAudit a;
    constexpr std::size_t size = base::TParticipantRecord351::size;
    std::vector<std::uint8_t> data;
    if (platform::Result r = read_all(system, join(folder, "tlndat.dat"), data); r != code::ok) {
        a.index_problem = "tlndat.dat lässt sich nicht lesen (Fehler " + std::to_string(r) + ")";
        return a;
    }
    // Example with records of size 1283: a file of 3 * 1283 + 10 bytes gives records 3 and
    // partial_record true.
    a.partial_record = data.size() % size != 0;
    // This count includes record 0, the header, so real records are numbered 1 to records - 1.
    const std::int64_t records = static_cast<std::int64_t>(data.size() / size);

    // Every record the old indexes list, with the number and name they file it under.
    std::map<std::int32_t, AuditedParticipant> listed;
    a.indexes_read = true;
    for (std::size_t k = 0; k < index_names.size(); ++k) {
        std::vector<std::uint8_t> index;
        const platform::Result r = read_all(system, join(folder, index_names[k]), index);
        const std::size_t rs = base::TIndexPage::record_size(key_lengths[k]);
        // The size test comes first so the header is only decoded from a file long enough to hold
        // one page record, whose size must match the header's record_size.
        if (r != code::ok || index.size() < rs || base::TFileHeader::decode(index.data()).record_size != rs) {
            a.indexes_read = false;
            a.index_problem = std::string(index_names[k]) +
                              (r != code::ok ? " lässt sich nicht lesen (Fehler " + std::to_string(r) + ")"
                                             : " ist keine Indexdatei der Version 3.51");
            continue;
        }
        IndexWalkHooks hooks;
        bool outside = false;
        hooks.outside = [&](std::int32_t, std::int32_t) { outside = true; };
        hooks.item = [&](std::int32_t, std::size_t, const base::TIndexItem& it) {
            // operator[] creates the entry on first sight, so a record filed under several indexes
            // yields one entry.
            AuditedParticipant& p = listed[it.record];
            p.record = it.record;
            if (k == 1) p.number = std::string(it.key.view());
            if (k == 0) p.name = std::string(it.key.view());
        };
        walk_index_tree(index, key_lengths[k], base::TFileHeader::decode(index.data()).root, hooks);
        if (outside) {
            a.indexes_read = false;
            a.index_problem = std::string(index_names[k]) + " ist beschädigt (Verweis außerhalb der Datei)";
        }
    }
    a.listed = static_cast<std::int64_t>(listed.size());
    for (const auto& [record, p] : listed) {
        // Record 0 is the header, so a listed number below 1 or at or past the record count has no
        // record in the data file.
        if (record < 1 || record >= records) {
            a.lost.push_back(p);
            continue;
        }
        base::TParticipantRecord351 rec;
        std::copy_n(data.data() + static_cast<std::size_t>(record) * size, size, rec.data());
        // A nonzero free link marks a deleted record, so a listed but deleted record is lost too.
        if (rec.free_link() != 0) a.lost.push_back(p);
    }
    // Live records without name and number: what zeroed bytes become.
    for (std::int64_t n = 1; n < records; ++n) {
        base::TParticipantRecord351 rec;
        std::copy_n(data.data() + static_cast<std::size_t>(n) * size, size, rec.data());
        // Deleted records, and records with either key field filled, are skipped.
        if (rec.free_link() != 0 || rec.ix1_field().size() != 0 || rec.ix2_field().size() != 0) continue;
        AuditedParticipant p;
        p.record = static_cast<std::int32_t>(n);
        // When the indexes list the record, their number and name replace the empty ones.
        if (auto it = listed.find(p.record); it != listed.end()) p = it->second;
        a.blank.push_back(p);
    }
    return a;
}

// Creates the target only when neither a file nor a directory of that name is found. Sources that
// are missing are skipped. The first failure returns its message and leaves the files already
// copied in place.
std::string keep_old_files(platform::System& system, std::string_view folder, std::string_view keep) {
    const std::string target = join(folder, keep);
    if (!system.file_exists(target)) {
        std::vector<platform::DirEntry> found;
        if (system.find_files(target, platform::attr::directory | platform::attr::hidden, found) != code::ok || found.empty()) {
            if (platform::Result r = system.create_directory(target); r != code::ok)
                return "Ordner " + std::string(keep) + " lässt sich nicht anlegen (Fehler " + std::to_string(r) + ")";
        }
    }
    for (std::string_view name : {"stamm.dat", "tlndat.dat", "tlndat.ix1", "tlndat.ix2", "tlndat.ix3", "tlndat.ix4"}) {
        std::vector<std::uint8_t> bytes;
        platform::Result r = read_all(system, join(folder, name), bytes);
        if (r == code::file_not_found) continue;
        platform::FileHandle h;
        if (r == code::ok) r = system.create_file(target + "\\" + std::string(name), 1, h);
        if (r == code::ok) {
            std::uint32_t done = 0;
            if (!bytes.empty()) r = system.write(h, bytes.data(), static_cast<std::uint32_t>(bytes.size()), done);
            if (r == code::ok && done != bytes.size()) r = code::short_write;
            if (r == code::ok) r = system.flush(h);
            // The handle is closed whenever creation succeeded; a close error is reported only if
            // nothing failed before it.
            const platform::Result c = system.close(h);
            if (r == code::ok) r = c;
        }
        if (r != code::ok) return std::string(name) + " lässt sich nicht nach " + std::string(keep) + " kopieren (Fehler " + std::to_string(r) + ")";
    }
    return {};
}

}  // namespace data
