/*
 * Reads a backup set made of a catalogue file and a data file of fixed-size blocks, judges it, and
 * rebuilds the files it holds. open() resets all state, keeps the raw and decoded catalogue, and
 * leaves the data file open. check() holds every catalogue field against complete_set, the data
 * file's length and the records of every block, and stores a verdict and per-entry record counts.
 * unpack() runs check() unless one has completed, refuses a damaged verdict, and gives each entry,
 * with its first block, to unpack_entry. Block decoding goes through unpack_block, shared with the
 * packing side.
 */
#include "backup/backup_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "backup/set_text.h"
#include "base/bytes.h"
#include "base/cp1252.h"

namespace backup {

namespace {

using platform::Result;
namespace code = platform::code;

using detail::num;
using detail::text;

// Control characters would garble a terminal or a message window.
std::string shown(std::string_view raw) {
    // Works on a copy so the caller's text stays as read; for example "A\tB" comes out as "A?B".
    // Bytes from 128 up are left alone.
    std::string s(raw);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32) c = '?';
    return s;
}

// Every damaged() message starts with the same prefix, so a caller can show any of them as one
// kind of report.
std::string damaged(std::string_view what) { return text("Sicherung beschädigt: ") + std::string(what); }

// Builds the location suffix of a fault message. Block 0 stands for "no block", so entry-level
// faults give " (Datei X)" and block faults give " (Datei X, Block 3)".
std::string where(const std::string& path, std::uint32_t block) {
    std::string s = " (Datei " + shown(path);
    if (block != 0) s += ", Block " + num(block);
    return s + ")";
}

// Data of version 3.51 keeps participant records of 1283 bytes; a set of
// such data saves them so.
constexpr std::string_view old_participant_file = "TLNDAT.DAT";
constexpr std::uint16_t old_participant_size = 1283;

// Both sides are upper-cased through code page 1252, so ".w01" and ".W01" match. A string shorter
// than the tail never matches.
bool ends_with_nocase(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && base::cp1252_upper(s.substr(s.size() - tail.size())) == base::cp1252_upper(tail);
}

// Only the part before the first dot counts, with trailing blanks dropped: "nul .txt" gives "NUL"
// and so is a device name.
bool device_name(std::string_view name) {
    std::string base_name = base::cp1252_upper(name.substr(0, name.find('.')));
    while (!base_name.empty() && base_name.back() == ' ') base_name.pop_back();
    static constexpr std::array<std::string_view, 6> plain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (auto d : plain)
        if (base_name == d) return true;
    // Only four-character names are tested here, so "COM1" matches and "COM10" does not.
    if (base_name.size() == 4 && (base_name.starts_with("COM") || base_name.starts_with("LPT"))) {
        const unsigned char d = static_cast<unsigned char>(base_name[3]);
        // Digits 1-9 and the superscripts 1, 2, 3 of code page 1252.
        if ((d >= '1' && d <= '9') || d == 0xB9 || d == 0xB2 || d == 0xB3) return true;
    }
    return false;
}

}  // namespace

// Both file names come from the set number and share one folder. An out-of-range number gives
// empty names, so the paths then end at the backslash.
SetPaths set_paths(std::string_view folder, std::int32_t number) {
    const std::string f = detail::without_trailing_backslash(folder) + "\\";
    return {f + data_file_name(number), f + catalogue_file_name(number)};
}

// The stem is cut only at a dot after the last backslash or colon. "A:\DIR.X\FILE" has its dot
// inside a folder name, so the whole path is the stem. For example "A:\SEM00001.W01" gives the
// data file "A:\SEM00001.001".
SetPaths set_paths(std::string_view set_path) {
    const std::string p(set_path);
    const std::size_t slash = p.find_last_of("\\:");
    const std::size_t dot = p.find_last_of('.');
    const std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? p.substr(0, dot) : p;
    // Only ".W01" counts as a catalogue; any other name, even one without an extension, is taken
    // as the data file.
    if (ends_with_nocase(p, ".W01")) return {stem + ".001", p};
    return {p, stem + ".W01"};
}

// The prefix test keeps every name directly under data_folder. Rejecting '\' and '/' in the rest
// forbids sub-folders and "..", and rejecting ':' forbids drives and streams.
bool safe_catalogue_path(std::string_view path) {
    // Requiring at least one character after the folder keeps name non-empty, which the
    // name.back() test below relies on.
    if (path.size() <= data_folder.size()) return false;
    if (base::cp1252_upper(path.substr(0, data_folder.size())) != base::cp1252_upper(data_folder)) return false;
    const std::string_view name = path.substr(data_folder.size());
    for (unsigned char c : name) {
        if (c < 32) return false;
        if (std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos) return false;
    }
    // Windows drops trailing dots and blanks, so "..", "..." and "X." would
    // not name the file the catalogue shows.
    if (name.back() == '.' || name.back() == ' ') return false;
    return !device_name(name);
}

SetReader::SetReader(platform::System& sys) : sys_(sys) {}

SetReader::~SetReader() { close(); }

// Safe to call on a reader that was never opened. The handle is reset either way, so a second
// close() does nothing.
void SetReader::close() {
    if (data_.valid()) sys_.close(data_);
    data_ = {};
}

std::uint16_t SetReader::records_per_percent() const { return std::max<std::uint16_t>(catalogue_.records_per_percent, 1); }

// With at most one count per entry, each an unsigned 32-bit value, the 64-bit sum cannot overflow.
// The result is 0 before check() has filled the counts.
std::uint64_t SetReader::total_records() const {
    std::uint64_t sum = 0;
    for (auto r : entry_records_) sum += r;
    return sum;
}

// Clears everything a previous set left, including checked_, so a later unpack() cannot reuse the
// old verdict.
ReadResult SetReader::open(const SetPaths& paths) {
    close();
    checked_ = false;
    catalogue_ = {};
    raw_catalogue_.fill(0);
    entry_records_.clear();

    platform::FileHandle cat;
    // The catalogue is opened with its whole size as record length, so the single read below
    // fetches the complete catalogue in one record.
    Result r = sys_.open_file(paths.catalogue, platform::OpenMode::read_only, base::TBackupCatalogue::size, cat);
    if (r != code::ok)
        return {ReadOutcome::io_error, r, 0, text("Katalog ") + paths.catalogue + text(" kann nicht geöffnet werden (Fehler ") + num(r) + ")"};
    r = sys_.file_bytes(cat, catalogue_bytes_);
    std::uint32_t done = 0;
    // A short catalogue is not read at all, so raw_catalogue_ stays zero-filled and the damaged
    // result below explains why.
    if (r == code::ok && catalogue_bytes_ >= base::TBackupCatalogue::size) r = sys_.read(cat, raw_catalogue_.data(), 1, done);
    sys_.close(cat);
    if (r != code::ok)
        return {ReadOutcome::io_error, r, 0, text("Katalog ") + paths.catalogue + text(" kann nicht gelesen werden (Fehler ") + num(r) + ")"};
    if (catalogue_bytes_ < base::TBackupCatalogue::size)
        return {ReadOutcome::damaged, code::ok, 0,
                damaged(text("Katalog hat ") + num(catalogue_bytes_) + text(" statt 2408 Bytes"))};
    // A catalogue longer than expected passes open() here; check() reports the size mismatch later
    // as a fault.
    catalogue_ = base::TBackupCatalogue::decode(raw_catalogue_.data());

    // The data file is opened with block-sized records, so read_block can seek by block index and
    // read one record.
    r = sys_.open_file(paths.data, platform::OpenMode::read_only, block_size, data_);
    if (r != code::ok) {
        data_ = {};
        return {ReadOutcome::io_error, r, 0, text("Datendatei ") + paths.data + text(" kann nicht geöffnet werden (Fehler ") + num(r) + ")"};
    }
    r = sys_.file_bytes(data_, data_bytes_);
    if (r != code::ok) {
        close();
        return {ReadOutcome::io_error, r, 0, text("Größe der Datendatei ") + paths.data + text(" ist nicht lesbar (Fehler ") + num(r) + ")"};
    }
    return {};
}

// Maps the end of the file to damaged rather than io_error: a read past the end, or a read that
// returns no record, means the catalogue claims blocks the file lacks. Messages count blocks from
// 1, so index 0 is "Block 1".
ReadResult SetReader::read_block(std::uint64_t index, std::uint8_t* block) {
    std::uint32_t done = 0;
    Result r = sys_.seek(data_, static_cast<std::int64_t>(index));
    if (r == code::ok) r = sys_.read(data_, block, 1, done);
    if (r == code::read_past_end || (r == code::ok && done != 1))
        return {ReadOutcome::damaged, code::ok, 0, damaged(text("Datendatei endet vor Block ") + num(index + 1))};
    if (r != code::ok)
        return {ReadOutcome::io_error, r, 0,
                text("Block ") + num(index + 1) + text(" der Datendatei kann nicht gelesen werden (Fehler ") + num(r) + ")"};
    return {};
}

// Faults are appended, never cleared here, so a caller's earlier contents stay in front. Only a
// failed file operation returns non-ok. In that case checked_ stays false and verdict_ stays ok,
// so unpack() would check again.
ReadResult SetReader::check(std::vector<SetFault>& faults) {
    entry_records_.clear();
    checked_ = false;
    verdict_ = {};
    if (!data_.valid()) return {ReadOutcome::io_error, code::file_not_open, 0, text("Sicherung ist nicht geöffnet")};
    auto fault = [&](FaultKind kind, std::size_t entry, std::uint32_t block, std::string message) {
        faults.push_back({kind, entry, block, std::move(message)});
    };
    const std::uint8_t* raw = raw_catalogue_.data();

    if (catalogue_bytes_ != base::TBackupCatalogue::size)
        fault(FaultKind::catalogue_size, 0, 0, damaged(text("Katalog hat ") + num(catalogue_bytes_) + text(" statt 2408 Bytes")));
    // n is the catalogue's own count and can exceed the table. All per-entry work below uses
    // entries, the count clamped to the table size.
    const std::size_t n = catalogue_.count;
    if (n > base::TBackupCatalogue::max_entries)
        fault(FaultKind::file_count, 0, 0, damaged(text("Katalog nennt ") + num(n) + text(" Dateien, höchstens 50 sind möglich")));
    if (catalogue_.records_per_percent == 0)
        fault(FaultKind::records_per_percent, 0, 0, damaged(text("Sätze je Prozent ist 0")));
    // Only the first non-zero reserved byte is reported, so a wholly garbled area gives one fault,
    // not hundreds.
    for (std::size_t at = base::TBackupCatalogue::off_reserved; at < base::TBackupCatalogue::off_records_per_percent; ++at)
        if (raw[at] != 0) {
            fault(FaultKind::reserved, 0, 0, damaged(text("reserviertes Byte ") + num(at) + text(" des Katalogs ist nicht 0")));
            break;
        }

    const std::size_t entries = std::min(n, base::TBackupCatalogue::max_entries);
    // The writer leaves every entry after the n-th zero, so a changed count
    // shows there.
    for (std::size_t i = entries; i < base::TBackupCatalogue::max_entries; ++i) {
        const std::uint8_t* e = base::TBackupCatalogue::entry_bytes(raw, i);
        if (std::any_of(e, e + base::TBackupCatalogueEntry::size, [](std::uint8_t b) { return b != 0; })) {
            fault(FaultKind::reserved, i + 1, 0,
                  damaged(text("Eintrag ") + num(i + 1) + text(" hinter den ") + num(n) + text(" Dateien des Katalogs ist nicht leer")));
            break;
        }
    }

    // An entry with an impossible record size gets no block reads, but its blocks are still
    // counted so later entries start at the right block.
    std::vector<bool> blocks_readable(entries, true);
    // Where each entry stands in the known file table; npos when it names none.
    std::vector<std::size_t> known(entries, std::string::npos);
    std::size_t last_known = std::string::npos;
    std::uint64_t needed_blocks = 0;
    for (std::size_t i = 0; i < entries; ++i) {
        const auto& e = catalogue_.entries[i];
        const std::size_t k = i + 1;
        const std::uint8_t* bytes = base::TBackupCatalogue::entry_bytes(raw, i);
        const std::uint8_t raw_len = base::TBackupCatalogueEntry::raw_path_length(bytes);
        const std::string path = e.path.str();
        // The first byte and the byte just before the header flag are reserved inside each entry.
        // raw_len is taken from the raw bytes, since the decoded path may already be cut short.
        if (bytes[0] != 0 || bytes[base::TBackupCatalogueEntry::off_header_flag - 1] != 0)
            fault(FaultKind::reserved, k, 0, damaged(text("reserviertes Byte in Eintrag ") + num(k) + text(" ist nicht 0") + where(path, 0)));
        // A path longer than 40 skips the name checks, so known[i] stays npos for it.
        if (raw_len > 40) {
            fault(FaultKind::path_length, k, 0,
                  damaged(text("Pfad in Eintrag ") + num(k) + text(" ist ") + num(raw_len) + text(" Zeichen lang, höchstens 40 sind möglich")));
        } else if (!safe_catalogue_path(path)) {
            fault(FaultKind::unsafe_path, k, 0,
                  damaged(text("Pfad \"") + shown(path) + text("\" in Eintrag ") + num(k) +
                          text(" nennt keine Datei im Datenordner \\WKORVELTD\\SEM\\")));
        } else {
            // Sets name their files exactly as the table does, in its order.
            for (std::size_t t = 0; t < complete_set.size(); ++t)
                if (path == std::string(data_folder) + std::string(complete_set[t].name)) known[i] = t;
            // Each known entry must come strictly after the previous known one. A repeated name or
            // a reversed pair is flagged, while unknown names in between do not reset the order.
            if (known[i] == std::string::npos)
                fault(FaultKind::unknown_file, k, 0,
                      damaged(text("Eintrag ") + num(k) + text(" nennt \"") + shown(path) + text("\", keine Datei einer Sicherung")));
            else if (last_known != std::string::npos && known[i] <= last_known)
                fault(FaultKind::unknown_file, k, 0,
                      damaged(text("Eintrag ") + num(k) + text(" nennt \"") + shown(path) +
                              text("\" doppelt oder außer der Reihenfolge der Sicherung")));
            if (known[i] != std::string::npos) last_known = known[i];
        }
        // The header flag is checked against 0/1 first; only a valid flag is then compared with
        // the table's flag for that file.
        if (e.header_flag > 1)
            fault(FaultKind::header_flag, k, 0,
                  damaged(text("Kopfsatzkennung ") + num(e.header_flag) + text(" ist weder 0 noch 1") + where(path, 0)));
        else if (known[i] != std::string::npos && e.header_flag != complete_set[known[i]].header_flag)
            fault(FaultKind::header_flag, k, 0,
                  damaged(text("Kopfsatzkennung ") + num(e.header_flag) + text(" passt nicht zur Datei, sie hat ") +
                          num(complete_set[known[i]].header_flag) + where(path, 0)));
        // max_record_size bounds the size. An entry failing here has its blocks skipped, because
        // unpack_block could not judge lengths against a bogus size.
        if (e.record_size == 0 || e.record_size > max_record_size) {
            fault(FaultKind::record_size, k, 0,
                  damaged(text("Satzgröße ") + num(e.record_size) + text(" ungültig, möglich sind 1 bis 16379") + where(path, 0)));
            blocks_readable[i] = false;
        } else if (known[i] != std::string::npos && e.record_size != complete_set[known[i]].record_size &&
                   !(complete_set[known[i]].name == old_participant_file && e.record_size == old_participant_size &&
                     e.block_count != 0)) {
            // Every file has the table's size; only the participant file of
            // data version 3.51 has its own (its header names it, checked
            // with the blocks).
            fault(FaultKind::record_size, k, 0,
                  damaged(text("Satzgröße ") + num(e.record_size) + text(" passt nicht zur Datei, sie hat ") +
                          num(complete_set[known[i]].record_size) + where(path, 0)));
        }
        // Block counts of every entry add up to the blocks the data file must hold, since entries
        // are stored back to back in catalogue order.
        needed_blocks += e.block_count;
    }

    // For example, 3 entries of 2, 5 and 1 blocks need 8 × 16384 = 131072 bytes. Any other length
    // is a fault, either short or with bytes left over.
    const std::uint64_t needed_bytes = needed_blocks * block_size;
    // Whole blocks only; a trailing partial block is not read.
    const std::uint64_t present_blocks = data_bytes_ / block_size;
    if (data_bytes_ < needed_bytes)
        fault(FaultKind::data_short, 0, 0,
              damaged(text("Datendatei hat ") + num(data_bytes_) + text(" Bytes, der Katalog verlangt ") + num(needed_blocks) +
                      text(" Blöcke zu 16384 Bytes (") + num(needed_bytes) + " Bytes)"));
    else if (data_bytes_ > needed_bytes)
        fault(FaultKind::data_extra, 0, 0,
              damaged(text("Datendatei hat ") + num(data_bytes_ - needed_bytes) + text(" Bytes nach dem letzten Block des Katalogs")));

    TSetBlock block;
    // next is the running block index across all entries and advances even for skipped blocks,
    // keeping every later entry aligned.
    std::uint64_t next = 0;
    bool all_read = true;
    entry_records_.assign(entries, 0);
    for (std::size_t i = 0; i < entries; ++i) {
        const auto& e = catalogue_.entries[i];
        const std::size_t k = i + 1;
        const std::string path = shown(e.path.str());
        const bool keyed = e.header_flag == 1;
        for (std::uint32_t b = 1; b <= e.block_count; ++b, ++next) {
            // Skipped blocks clear all_read, which later stops the records-per-percent check from
            // comparing against incomplete counts.
            if (!blocks_readable[i] || next >= present_blocks) {
                all_read = false;
                continue;
            }
            ReadResult r = read_block(next, block.data());
            // Called only after blocks that were actually read, whatever their outcome.
            if (read_progress_) read_progress_();
            if (r.outcome == ReadOutcome::io_error) {
                r.entry = k;
                // A failed file operation ends the check at once, with no verdict stored.
                return r;
            }
            if (r.outcome == ReadOutcome::damaged) {
                all_read = false;
                fault(FaultKind::data_short, k, b, r.message + where(path, b));
                continue;
            }
            // Each stored record against the packing rules: the header record
            // keeps 14 bytes and names the file's record size, every other
            // record ends at its last non-zero byte (at least 3 bytes).
            std::string record_fault;
            // in_block counts records of this block from 1 once incremented, matching the record
            // numbers in messages.
            std::uint32_t in_block = 0;
            // used mirrors the packer's fill level: 2 bytes for the count, plus 2 bytes of length
            // and the stored bytes per record.
            std::size_t used = 2;
            const BlockCheck c = unpack_block(block, e.record_size, [&](const std::uint8_t* stored, std::uint16_t length) {
                // Only the very first record of the entry's first block can be the header record.
                const bool first = b == 1 && in_block == 0;
                ++in_block;
                used += 2 + std::size_t{length};
                if (keyed && first) {
                    if (length != header_record_length) {
                        record_fault = text("Kopfsatz hat ") + num(length) + text(" statt 14 Bytes");
                        return false;
                    }
                    // Bytes 12 and 13 of the header record hold the file's own record size,
                    // little-endian.
                    const std::uint16_t own = base::get_u16le(stored + 12);
                    // A plausible header value wins. Otherwise the table's size is used, and for
                    // an unknown file the catalogue's. So a TLNDAT.DAT header naming 1283 accepts
                    // a catalogue size of 1283, while one naming 1529 rejects it.
                    const std::uint16_t expected = (own >= header_record_length && own <= max_record_size) ? own
                                                   : known[i] != std::string::npos ? complete_set[known[i]].record_size
                                                                                   : e.record_size;
                    if (e.record_size != expected)
                        record_fault = text("Satzgröße ") + num(e.record_size) + text(" im Katalog, der Kopfsatz nennt ") + num(expected);
                    return record_fault.empty();
                }
                // Mirrors stored_length: records are trimmed of trailing zeros and then padded up
                // to min_stored_length. A length above the minimum ending in zero, or any length
                // below it, cannot come from packing. A length of exactly the minimum may end in
                // zero, since an all-zero record is stored so.
                if (length < min_stored_length || (length > min_stored_length && stored[length - 1] == 0)) {
                    record_fault = text("Satz ") + num(in_block) + text(" hat die Länge ") + num(length) +
                                   text(", die beim Sichern nie entsteht");
                    return false;
                }
                return true;
            });
            switch (c.fault) {
                case BlockFault::none:
                    // Returning false from the callback stops unpack_block with fault none, so a
                    // record-level fault arrives here and its records are not counted.
                    if (!record_fault.empty()) {
                        // The kind is picked by the message's first word: record-size mismatches
                        // from the header, and every other record fault as a stored length.
                        fault(record_fault.starts_with(text("Satzgröße")) ? FaultKind::record_size : FaultKind::stored_length, k, b,
                              damaged(record_fault + where(path, b)));
                        all_read = false;
                        break;
                    }
                    // Counts are only added for blocks that passed, so a damaged block leaves its
                    // entry's count short.
                    entry_records_[i] += c.count;
                    if (c.count == 0)
                        fault(FaultKind::block_packing, k, b, damaged(text("Block enthält keinen Satz") + where(path, b)));
                    else if (b < e.block_count && used + 2 + e.record_size <= block_size - 1)
                        fault(FaultKind::block_packing, k, b,
                              damaged(text("Block ist nach ") + num(c.count) +
                                      text(" Sätzen abgeschlossen, obwohl der nächste noch Platz hatte") + where(path, b)));
                    break;
                case BlockFault::count_too_large:
                    // Each structural fault stops unpack_block at the failing record, so the
                    // block's records are not counted.
                    all_read = false;
                    fault(FaultKind::count_too_large, k, b,
                          damaged(text("Satzanzahl ") + num(c.count) + text(" passt nicht in einen Block") + where(path, b)));
                    break;
                case BlockFault::length_past_block:
                    all_read = false;
                    fault(FaultKind::length_past_block, k, b,
                          damaged(text("Satz ") + num(c.record + 1u) + " von " + num(c.count) + text(" beginnt hinter dem Blockende") +
                                  where(path, b)));
                    break;
                case BlockFault::length_too_large:
                    all_read = false;
                    fault(FaultKind::length_too_large, k, b,
                          damaged(text("Satzlänge ") + num(c.length) + text(" größer als Satzgröße ") + num(e.record_size) + where(path, b)));
                    break;
                case BlockFault::record_past_block:
                    all_read = false;
                    fault(FaultKind::record_past_block, k, b,
                          damaged(text("Satz ") + num(c.record + 1u) + text(" mit Länge ") + num(c.length) + text(" ab Byte ") +
                                  num(c.position) + text(" läuft über das Blockende") + where(path, b)));
                    break;
            }
        }
    }
    // Records per percent follows from the records the set holds (a file
    // without records counts as one), as the writer computes it.
    if (all_read && n <= base::TBackupCatalogue::max_entries && catalogue_.records_per_percent != 0) {
        std::uint64_t units = 0;
        for (auto r : entry_records_) units += std::max<std::uint32_t>(r, 1);
        const std::uint64_t expected = std::clamp<std::uint64_t>(units / 100, 1, 0xFFFF);
        if (catalogue_.records_per_percent != expected)
            fault(FaultKind::records_per_percent, 0, 0,
                  damaged(text("Sätze je Prozent ist ") + num(catalogue_.records_per_percent) + text(", die Sätze der Sicherung ergeben ") +
                          num(expected)));
    }
    // The verdict is set only after a complete pass, so it always stands for every block.
    checked_ = true;
    // Faults found before this call also count here: a caller passing a non-empty list gets a
    // damaged verdict from its first element.
    if (!faults.empty()) verdict_ = {ReadOutcome::damaged, code::ok, faults.front().entry, faults.front().message};
    return {};
}

// index is the catalogue entry counted from 1, and first_block is the data-file block where its
// records start. buffer is passed in so its storage is reused across entries.
ReadResult SetReader::unpack_entry(std::size_t index, const std::string& target, std::uint64_t first_block,
                                   UnpackObserver* observer, std::vector<std::uint8_t>& buffer) {
    const auto& e = catalogue_.entries[index - 1];
    const std::string path = e.path.str();
    platform::FileHandle out;
    // The target is created with the entry's record size; per the class comment it replaces a file
    // of that name.
    Result r = sys_.create_file(target, e.record_size, out);
    if (r != code::ok)
        return {ReadOutcome::io_error, r, index, text("Datei ") + target + text(" kann nicht angelegt werden (Fehler ") + num(r) + ")"};
    if (observer) observer->begin_file(index, e);

    // Records are gathered up to gather_bytes_ (at least one record) and
    // written with one call; the observer hears of each once it is written.
    const std::size_t size = e.record_size;
    // For example, 65536 gather bytes and record size 1529 hold 42 records per write; the default
    // 0 gives 1.
    const std::size_t capacity = std::max<std::size_t>(1, gather_bytes_ / size);
    buffer.resize(capacity * size);
    std::size_t pending = 0;
    TSetBlock block;
    std::uint32_t written = 0;
    ReadResult result;
    // Writes the gathered records and reports each one only after the write succeeded. On failure
    // it sets result and returns false, which ends the block loop.
    const auto write_pending = [&]() -> bool {
        if (pending == 0) return true;
        std::uint32_t done = 0;
        Result w = sys_.write(out, buffer.data(), static_cast<std::uint32_t>(pending), done);
        // A write that returns ok but stores fewer records than asked is still a failure.
        if (w == code::ok && done != pending) w = code::short_write;
        if (w != code::ok) {
            result = {ReadOutcome::io_error, w, index,
                      text("Satz ") + num(written + std::min<std::uint32_t>(done, static_cast<std::uint32_t>(pending))) +
                          text(" der Datei ") + target + text(" kann nicht geschrieben werden (Fehler ") + num(w) + ")"};
            return false;
        }
        for (std::size_t i = 0; i < pending; ++i) {
            if (observer) observer->record_written(index, written, std::span<const std::uint8_t>(buffer.data() + i * size, size));
            ++written;
        }
        pending = 0;
        return true;
    };
    for (std::uint32_t b = 1; b <= e.block_count && result.ok(); ++b) {
        result = read_block(first_block + b - 1, block.data());
        if (!result.ok()) {
            result.entry = index;
            if (result.outcome == ReadOutcome::damaged) result.message += where(path, b);
            break;
        }
        const BlockCheck c = unpack_block(block, size, [&](const std::uint8_t* stored, std::uint16_t length) {
            std::uint8_t* rec = buffer.data() + pending * size;
            std::memcpy(rec, stored, length);
            // Restores the trailing zeros that packing dropped, so each record again has its full
            // size.
            std::memset(rec + length, 0, size - length);
            ++pending;
            // Writes only when the buffer is full. A false return stops unpack_block, and the loop
            // ends on the failed result.
            return pending < capacity || write_pending();
        });
        // The set was checked before; a fault here means the file changed since.
        if (result.ok() && c.fault != BlockFault::none)
            result = {ReadOutcome::damaged, code::ok, index,
                      damaged(text("Block hat sich seit der Prüfung verändert") + where(path, b))};
    }
    // Writes a partial last batch; on failure this sets result itself.
    if (result.ok()) write_pending();
    // Flushing happens only for an otherwise successful file, before close.
    if (result.ok() && flush_files_) {
        const Result flushed = sys_.flush(out);
        if (flushed != code::ok)
            result = {ReadOutcome::io_error, flushed, index,
                      text("Datei ") + target + text(" kann nicht gesichert werden (Fehler ") + num(flushed) + ")"};
    }
    // The file is always closed, even after a failure, and a close error is reported only when
    // nothing failed earlier.
    const Result closed = sys_.close(out);
    if (result.ok() && closed != code::ok)
        result = {ReadOutcome::io_error, closed, index, text("Datei ") + target + text(" kann nicht geschlossen werden (Fehler ") + num(closed) + ")"};
    // end_file is only called for a file written, flushed and closed without error.
    if (result.ok() && observer) observer->end_file(index, e, written);
    return result;
}

ReadResult SetReader::unpack(std::string_view target_root, UnpackObserver* observer) {
    if (!checked_) {
        std::vector<SetFault> faults;
        // Only an io_error from check() returns here; a damaged set is refused by the verdict test
        // next.
        if (ReadResult r = check(faults); !r.ok()) return r;
    }
    if (!verdict_.ok()) return verdict_;

    const std::string root = detail::without_trailing_backslash(target_root);
    std::vector<std::uint8_t> buffer;
    std::uint64_t first_block = 0;
    // A good verdict implies count is within the table size, so every entry indexed here exists.
    for (std::size_t i = 0; i < catalogue_.count; ++i) {
        const auto& e = catalogue_.entries[i];
        std::string target = root + e.path.str();
        if (observer) target = observer->target_path(i + 1, e, std::move(target));
        // The first failing entry stops the rebuild; files already written stay.
        if (ReadResult r = unpack_entry(i + 1, target, first_block, observer, buffer); !r.ok()) return r;
        // Entries occupy consecutive runs of blocks, so each one starts where the previous one's
        // blocks end.
        first_block += e.block_count;
    }
    return {};
}

}  // namespace backup
