/*
 * Judges a data folder in a fixed order: the version in stamm.dat's master record, then a leftover
 * htlndat.dat, then whether tlndat.dat's header record size and length fit that version. Only for
 * current data does it go on to check the presence and length of each file in the backup set. Each
 * early return leaves exactly one fault, whose text states the verdict. check_old_participant_file
 * reads a 3.51 tlndat.dat in blocks, takes each record's leading field as its free link, counts
 * live and deleted records and follows the free chain. fix_data_version re-runs the judgement and
 * rewrites only the version in stamm.dat.
 */
#include "data/folder_check.h"

#include <algorithm>
#include <array>
#include <vector>

#include "backup/backup_set.h"
#include "base/bytes.h"
#include "base/records/file_header.h"
#include "base/records/master_record.h"
#include "base/records/participant_record.h"
#include "base/version.h"

namespace data {

namespace {

namespace code = platform::code;

constexpr std::string_view old_version = "3.51";

std::string n(std::int64_t v) { return std::to_string(v); }

std::string join(std::string_view folder, std::string_view name) {
    return folder.empty() ? std::string(name) : std::string(folder) + "\\" + std::string(name);
}

// Result of opening a file, its length and, when at least a header's worth of bytes could be read,
// its decoded header.
struct FileFacts {
    platform::Result opened = code::ok;
    std::uint64_t bytes = 0;
    bool has_header = false;
    base::TFileHeader header;
};

// Opens with record size 1 and reads only the header. has_header stays false for a file shorter
// than a header or a short read, and bytes stays 0 if the length query fails.
FileFacts facts(platform::System& system, const std::string& path) {
    FileFacts f;
    platform::FileHandle h;
    f.opened = system.open_file(path, platform::OpenMode::read_only, 1, h);
    if (f.opened != code::ok) return f;
    if (system.file_bytes(h, f.bytes) == code::ok && f.bytes >= base::TFileHeader::size) {
        std::array<std::uint8_t, base::TFileHeader::size> raw{};
        std::uint32_t done = 0;
        if (system.read(h, raw.data(), static_cast<std::uint32_t>(raw.size()), done) == code::ok && done == raw.size()) {
            f.has_header = true;
            f.header = base::TFileHeader::decode(raw.data());
        }
    }
    system.close(h);
    return f;
}

// A missing file and a missing path both count as absent.
bool missing(platform::Result r) { return r == code::file_not_found || r == code::path_not_found; }

}  // namespace

FolderVerdict judge_data_folder(platform::System& system, std::string_view folder) {
    FolderVerdict v;
    // The master record first: without it nothing else can be judged.
    {
        platform::FileHandle h;
        const platform::Result r =
            system.open_file(join(folder, "stamm.dat"), platform::OpenMode::read_only, base::TMasterRecord::size, h);
        if (r != code::ok) {
            v.faults.push_back(missing(r) ? "keine Stammdatei stamm.dat: der Ordner hält keine Daten der Anwendung"
                                          : "stamm.dat lässt sich nicht öffnen (Fehler " + n(r) + ")");
            return v;
        }
        base::TMasterRecord master;
        std::uint32_t done = 0;
        const platform::Result rr = system.read(h, master.data(), 1, done);
        system.close(h);
        if (rr != code::ok || done != 1) {
            v.faults.push_back("stamm.dat ist kürzer als ein Stammsatz (5439 Bytes): keine Datenversion");
            return v;
        }
        v.version = std::string(master.data_version().view());
    }
    // The stored version is in code page 1252; this form is only for the messages.
    const std::string shown_version = base::ShortString<5>(v.version).utf8();

    // A conversion that did not finish leaves its working copy.
    if (system.file_exists(join(folder, "htlndat.dat"))) {
        // A leftover working copy decides the verdict whatever the version. Only for 3.51 does the
        // message say the conversion can resume.
        v.state = FolderState::half_converted;
        v.faults.push_back(v.version == old_version
                               ? "Umsetzung unterbrochen: htlndat.dat liegt noch im Ordner; korvelt-tool data convert setzt sie fort"
                               : "htlndat.dat, die Arbeitskopie einer Umsetzung, liegt noch im Ordner, obwohl stamm.dat " +
                                     shown_version + " nennt; ihre Daten sind zu prüfen, bevor sie gelöscht wird");
        return v;
    }

    const FileFacts tln = facts(system, join(folder, "tlndat.dat"));
    // Layout is 0 without a header, so neither whole_352 nor whole_351 can hold then; both also
    // require the length to be a multiple of the record size.
    const std::uint16_t layout = tln.has_header ? tln.header.record_size : 0;
    const bool whole_352 = layout == base::TParticipantRecord::size && tln.bytes % base::TParticipantRecord::size == 0;
    const bool whole_351 = layout == base::TParticipantRecord351::size && tln.bytes % base::TParticipantRecord351::size == 0;
    if (v.version == base::current_data_version) {
        v.state = FolderState::current;
        // Under a 3.52 master, only a header naming the 3.51 record size is a mismatch here; any
        // other tlndat.dat layout falls through to the file loop, which skips the TLNDAT files.
        if (tln.has_header && layout == base::TParticipantRecord351::size) {
            v.state = FolderState::version_mismatch;
            v.faults.push_back("stamm.dat nennt 3.52, tlndat.dat hat aber Sätze der Version 3.51 (1283 Bytes)");
            return v;
        }
    } else if (v.version == old_version) {
        v.state = FolderState::old_version;
        if (whole_352) {
            v.state = FolderState::version_mismatch;
            v.faults.push_back("stamm.dat nennt 3.51, tlndat.dat hat aber Sätze der Version 3.52 (1529 Bytes); "
                               "korvelt-tool data check --fix-version setzt die Version auf 3.52");
            return v;
        }
        // The suffix is added only when a header exists and the file is not whole 3.51; the state
        // stays old_version with a single fault.
        v.faults.push_back("Daten der Version 3.51: zuerst umsetzen (korvelt-tool data convert)" +
                           std::string(whole_351 || !tln.has_header ? "" : "; tlndat.dat passt nicht zu 3.51"));
        return v;
    } else if (base::version_before(v.version, old_version)) {
        v.state = FolderState::too_old;
        v.faults.push_back("Daten der Version \"" + shown_version + "\": älter als 3.51, erst das Update auf 3.51 einspielen");
        return v;
    } else {
        v.state = FolderState::newer;
        v.faults.push_back("Daten der Version \"" + shown_version + "\": nicht 3.52, dieses Programm prüft sie nicht");
        return v;
    }

    // Current data: every mandatory file there, each a whole number of its
    // records. The participant files are checked in depth elsewhere.
    for (const auto& f : backup::complete_set) {
        const std::string name(f.name);
        // stamm.dat has already been read above.
        if (name == "STAMM.DAT") continue;
        const FileFacts x = facts(system, join(folder, name));
        if (x.opened != code::ok) {
            // Optional files may be missing, but one that exists and cannot be opened is still a
            // fault.
            if (missing(x.opened) && !f.required_flag) continue;
            v.faults.push_back(missing(x.opened) ? "Pflichtdatei " + name + " fehlt"
                                                 : name + " lässt sich nicht öffnen (Fehler " + n(x.opened) + ")");
            continue;
        }
        // Participant files are only required to be present here.
        if (name.starts_with("TLNDAT.")) continue;
        // An empty file skips the header test and passes the length test, since 0 is a multiple of
        // every record size.
        if (f.header_flag && x.bytes > 0) {
            if (!x.has_header || x.header.record_size != f.record_size) {
                v.faults.push_back(name + ": der Kopfsatz nennt Sätze zu " + n(x.has_header ? x.header.record_size : 0) +
                                   " Bytes statt " + n(f.record_size));
                // After a header fault the length is not checked, so each file yields at most one
                // fault.
                continue;
            }
        }
        if (x.bytes % f.record_size != 0)
            v.faults.push_back(name + " ist " + n(static_cast<std::int64_t>(x.bytes)) + " Bytes lang, kein Vielfaches von " +
                               n(f.record_size) + " (abgeschnitten?)");
    }
    return v;
}

OldFileCheck check_old_participant_file(platform::System& system, std::string_view folder) {
    OldFileCheck c;
    constexpr std::size_t size = base::TParticipantRecord351::size;
    platform::FileHandle h;
    // The record size is 1283 bytes, so the read counts below are whole records.
    platform::Result r = system.open_file(join(folder, "tlndat.dat"), platform::OpenMode::read_only, size, h);
    if (r != code::ok) {
        c.faults.push_back("tlndat.dat lässt sich nicht öffnen (Fehler " + n(r) + ")");
        return c;
    }
    std::uint64_t bytes = 0;
    system.file_bytes(h, bytes);
    if (bytes % size != 0) c.faults.push_back("tlndat.dat: die Dateilänge ist kein Vielfaches von 1283");
    const std::int64_t records = static_cast<std::int64_t>(bytes / size);
    // Indexed by record number; slot 0 holds the header's leading field and is not counted.
    std::vector<std::int32_t> links(static_cast<std::size_t>(std::max<std::int64_t>(records, 0)), 0);
    std::vector<std::uint8_t> block(64 * size);
    base::TFileHeader header;
    std::int64_t at = 0;
    while (at < records) {
        std::uint32_t done = 0;
        // read_past_end is accepted as the end of a short last block; any other error stops the
        // loop and is reported after closing.
        r = system.read(h, block.data(), 64, done);
        if (r != code::ok && r != code::read_past_end) break;
        // The at < records test keeps a read from filling slots past the record count.
        for (std::uint32_t i = 0; i < done && at < records; ++i, ++at) {
            const std::uint8_t* rec = block.data() + std::size_t{i} * size;
            if (at == 0) header = base::TFileHeader::decode(rec);
            // The leading little-endian 32-bit field is the free link: 0 marks a live record.
            links[static_cast<std::size_t>(at)] = base::get_i32le(rec);
        }
        if (done < 64) break;
    }
    system.close(h);
    if (r != code::ok && r != code::read_past_end) c.faults.push_back("tlndat.dat lässt sich nicht lesen (Fehler " + n(r) + ")");
    // The header checks are skipped when there is no record 0 to decode.
    if (records == 0) {
        c.faults.push_back("tlndat.dat hat keinen Kopfsatz");
        return c;
    }
    if (header.record_size != size) c.faults.push_back("tlndat.dat: der Kopfsatz nennt Sätze zu " + n(header.record_size) + " Bytes statt 1283");
    if (header.root != 0) c.faults.push_back("tlndat.dat: das Wurzelfeld des Kopfsatzes ist " + n(header.root) + " statt 0");
    c.records = records - 1;
    for (std::int64_t i = 1; i < records; ++i) (links[static_cast<std::size_t>(i)] == 0 ? c.live_records : c.deleted_records)++;
    // The free chain: inside the file, no loop, its length as the header says.
    std::vector<bool> seen(links.size(), false);
    std::int64_t chain = 0;
    // The chain ends at -1, and each record visited adds one. Example: first_free 5, link of 5 is
    // 9, link of 9 is -1, so chain is 2.
    for (std::int32_t cur = header.first_free; cur != -1; ++chain) {
        // A link of 0, a live record's mark, also lands below 1 and is reported as outside.
        if (cur < 1 || cur >= records) {
            c.faults.push_back("tlndat.dat: die Freikette zeigt auf Satz " + n(cur) + " außerhalb der Datei");
            break;
        }
        if (seen[static_cast<std::size_t>(cur)]) {
            c.faults.push_back("tlndat.dat: die Freikette läuft im Kreis (Satz " + n(cur) + ")");
            break;
        }
        seen[static_cast<std::size_t>(cur)] = true;
        cur = links[static_cast<std::size_t>(cur)];
    }
    // The count is compared only when no fault at all was found so far, earlier header and length
    // faults included.
    if (c.faults.empty() && chain != header.free_count)
        c.faults.push_back("tlndat.dat: der Kopfsatz nennt " + n(header.free_count) + " freie Sätze, die Freikette hat " + n(chain));
    return c;
}

std::string fix_data_version(platform::System& system, std::string_view folder) {
    const FolderVerdict v = judge_data_folder(system, folder);
    // Only a mismatch under a non-3.52 master passes, which the judgement yields only for a 3.51
    // master over a whole 3.52 file; the other mismatch, a 3.52 master over 3.51 records, is
    // refused.
    if (v.state != FolderState::version_mismatch || v.version == base::current_data_version)
        return "stamm.dat wird nicht geändert: " +
               (v.faults.empty() ? std::string("die Daten haben schon die Version 3.52") : v.faults.front());
    const std::string path = join(folder, "stamm.dat");
    platform::FileHandle h;
    platform::Result r = system.open_file(path, platform::OpenMode::read_write, base::TMasterRecord::size, h);
    if (r != code::ok) return "stamm.dat lässt sich nicht zum Schreiben öffnen (Fehler " + n(r) + ")";
    base::TMasterRecord master;
    std::uint32_t done = 0;
    r = system.read(h, master.data(), 1, done);
    if (r == code::ok && done == 1) {
        master.set_data_version(base::ShortString<5>(base::current_data_version));
        // Back to the start before writing the one master record over itself.
        r = system.seek(h, 0);
        if (r == code::ok) r = system.write(h, master.data(), 1, done);
        if (r == code::ok && done != 1) r = code::short_write;
        if (r == code::ok) r = system.flush(h);
    }
    // Closed on every path after opening; a close error counts only if the write steps succeeded.
    const platform::Result closed = system.close(h);
    if (r == code::ok) r = closed;
    if (r != code::ok) return "stamm.dat lässt sich nicht schreiben (Fehler " + n(r) + ")";
    return {};
}

}  // namespace data
