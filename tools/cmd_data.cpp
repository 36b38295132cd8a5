// korvelt-tool data: convert, check, reindex and dump the participant data
// of a data folder (the files of "\WKORVELTD\SEM").
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/cp1252.h"
#include "base/records/file_header.h"
#include "base/records/index_page.h"
#include "base/records/master_record.h"
#include "base/records/participant_record.h"
#include "common/run_state.h"
#include "data/check.h"
#include "data/convert_audit.h"
#include "data/folder_check.h"
#include "data/reindex.h"
#include "data/umsetzrout_run.h"
#include "platform/host.h"
#include "tools/commands.h"
#include "tools/progress.h"
#include "tools/tool_io.h"
#include "tools/usage.h"

namespace tools {

namespace {

namespace pr = base::participant;

// Returns the usage exit code for the data area, or for one command when it is named.
int usage(const std::string& command = {}) { return wrong_usage(data_help, command); }

#ifdef __MINGW32__
// Marks print and eprint as printf-like, so the compiler checks their arguments against the
// format. MinGW gets gnu_printf, so %zu and %lld are checked by GNU rules.
#define KORVELT_PRINTF_FORMAT __attribute__((format(gnu_printf, 1, 2)))
#else
#define KORVELT_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#endif

// Two passes: vsnprintf first measures on a copy, because a va_list can be walked only once, then
// writes into a string of that length. The size + 1 covers the terminating NUL, which std::string
// keeps room for; a negative count gives an empty string.
std::string vformat(const char* format, std::va_list args) {
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    std::string s(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(s.data(), s.size() + 1, format, args);
    return s;
}

// printf to standard output / standard error, through out() and err().
KORVELT_PRINTF_FORMAT void print(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    out(vformat(format, args));
    va_end(args);
}
KORVELT_PRINTF_FORMAT void eprint(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    err(vformat(format, args));
    va_end(args);
}

// The tool works inside the data folder, so that no path grows past the
// 80 characters the file routines keep.
// 0 when the folder is entered, else the command's exit code.
int enter_folder(platform::System& system, const std::string& folder, const char* command, std::string& path) {
    // The data folder becomes the current directory; later calls pass "" as their folder. path
    // receives the converted name. A typed name that cannot be converted is a usage error.
    if (!to_system(folder, path)) return exit_code::usage;
    if (system.set_current_directory(path) != platform::code::ok) {
        // Any failure to enter is reported as "a file, not a folder" when something exists there,
        // otherwise as a missing folder.
        if (system.file_exists(path))
            err("korvelt-tool data " + std::string(command) + ": '" + folder + "' ist eine Datei, kein Ordner\n");
        else
            err("korvelt-tool data " + std::string(command) + ": der Ordner '" + folder + "' fehlt\n");
        return exit_code::faults;
    }
    return 0;
}

// The file name of a path (after its last backslash), in upper case.
std::string name_of(const std::string& path) { return base::cp1252_upper(path.substr(path.find_last_of("\\:") + 1)); }

// 0 unless the search finds exactly one entry, so a wildcard that matches several files also gives
// 0 and the progress total stays empty.
std::uint64_t file_bytes(platform::System& system, const std::string& path) {
    std::vector<platform::DirEntry> found;
    if (system.find_files(path, platform::attr::hidden | platform::attr::system | platform::attr::read_only |
                                    platform::attr::archive, found) != platform::code::ok ||
        found.size() != 1)
        return 0;
    return found[0].size;
}

// Where convert keeps the old files when the data it converts are not whole.
constexpr std::string_view kept_folder = "VOR-UMSETZUNG";

std::string participant_text(const data::AuditedParticipant& p) {
    // Record number first; the participant number and name follow only when they are not empty.
    std::string t = "Satz " + std::to_string(p.record);
    if (!p.number.empty()) t += " Nr \"" + u8(p.number) + "\"";
    if (!p.name.empty()) t += " \"" + u8(p.name) + "\"";
    return t;
}

// Lists each participant lost or taken over blank, then one summary line naming the folder the old
// files were moved to.
void report_losses(const data::ConversionAudit& audit, const std::string& path) {
    for (const auto& p : audit.lost)
        out("VERLOREN " + participant_text(p) + ": die alten Indexdateien nennen ihn, tlndat.dat hat ihn nicht mehr\n");
    for (const auto& p : audit.blank) out("LEER " + participant_text(p) + ": ohne Name und Nummer übernommen\n");
    if (audit.partial_record) out("tlndat.dat endet mit einem angebrochenen Satz: die Datei ist abgeschnitten\n");
    if (!audit.indexes_read) out("Kein Vergleich mit den alten Indexdateien möglich: " + audit.index_problem + "\n");
    out("Die Daten waren nicht vollständig: " + std::to_string(audit.lost.size()) + " von " + std::to_string(audit.listed) +
        " Teilnehmern der alten Indexdateien verloren, " + std::to_string(audit.blank.size()) +
        " leer. Die alten Dateien liegen in " + shown(path + "\\" + std::string(kept_folder)) + ".\n");
}

int convert(const std::string& folder) {
    auto host = platform::make_host_system();
    ProgressSystem system(*host);
    std::string path;
    if (const int rc = enter_folder(system, folder, "convert", path)) return rc;
    // Before anything changes: what the old indexes list that the data file
    // no longer holds. The conversion converts what it reads; the audit
    // says what that leaves out, and the old files are kept when it does.
    data::ConversionAudit audit;
    // Only an old-version folder is audited, and only a folder that was audited can end in the
    // loss report after converting.
    bool audited = false;
    if (data::judge_data_folder(*host, "").state == data::FolderState::old_version) {
        audit = data::audit_conversion(*host, "");
        audited = true;
        // Losses move the old files aside first; if that fails, the conversion does not start and
        // the data stay unchanged.
        if (audit.loses()) {
            const std::string why = data::keep_old_files(*host, "", kept_folder);
            if (!why.empty()) {
                out("Nicht umgesetzt: Die Daten sind unvollständig, und die alten Dateien lassen sich nicht sichern: " +
                    printable(why) + ". Die Daten sind unverändert.\n");
                return exit_code::faults;
            }
        }
    }
    // The run renames tlndat.dat to its working copy htlndat.dat and reads
    // that record by record.
    Progress progress("Daten werden umgesetzt", file_bytes(system, path + "\\tlndat.dat"));
    system.watch(&progress, [](const std::string& p) {
        const std::string name = name_of(p);
        return name == "TLNDAT.DAT" || name == "HTLNDAT.DAT";
    });
    common::RunState state;
    data::ConversionHooks hooks;
    // The conversion speaks only through these hooks: messages are printed, and waits really sleep
    // for the given milliseconds.
    hooks.plain_message = [](const base::String255& text) { print("Meldung: %s\n", text.utf8().c_str()); };
    hooks.wait = [](std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    hooks.check_io_failed = [](std::int32_t place, std::int32_t code) {
        print("Dateifehler an Stelle %d: Fehler %d (stamm.dat lässt sich nicht öffnen)\n", place, code);
    };
    // Set only after the conversion is built, since the hook below reads it. A place-0 report
    // before that falls through to the general message.
    data::ParticipantConversion* running = nullptr;
    hooks.report_file_stop = [&state, &running](std::int32_t place, std::uint16_t, std::uint8_t kind,
                                                std::int32_t code) {
        // Place 0 while running is reported as a repeated participant number, naming the current
        // record and its number; every other place is printed as it comes.
        if (place == 0 && running != nullptr) {
            print("Meldung: Satz %d hat die Teilnehmernummer \"%s\" ein zweites Mal; er fehlt in tlndat.ix2\n",
                  running->participant_ref, running->participant_record.ix2_field().utf8().c_str());
        } else {
            print("Meldung der Dateiroutinen: Stelle %d, Fehler %d\n", place, code);
        }
        // Each stop is stored in the run state's master record: kind, place and code.
        state.master_record.set_stop_kind(kind);
        state.master_record.set_stop_place(place);
        state.master_record.set_stop_code(static_cast<std::uint16_t>(code));
    };
    data::ParticipantConversion conversion(system, state, hooks, "");
    running = &conversion;
    const data::ConversionOutcome outcome = conversion.run();
    system.watch(nullptr);
    // The bar counts as finished only when the data were converted.
    progress.finish(outcome == data::ConversionOutcome::converted);
    const data::ConversionStats& s = conversion.stats();
    switch (outcome) {
        case data::ConversionOutcome::already_current:
            print("Die Daten haben bereits die Version %s; nichts zu tun.\n",
                  state.master_record.data_version().utf8().c_str());
            return exit_code::done;
        case data::ConversionOutcome::converted:
            print("Umgesetzt auf Version 3.52%s: %lld Sätze gelesen, %lld übernommen, %lld gelöschte "
                  "übergangen, %lld ohne Eintrag in tlndat.ix2 (Teilnehmernummer doppelt), %lld Codelisten "
                  "auf 70 gekürzt.\n",
                  s.resumed ? " (Fortsetzung eines abgebrochenen Laufs)" : "", static_cast<long long>(s.old_records),
                  static_cast<long long>(s.live_records), static_cast<long long>(s.deleted_records),
                  static_cast<long long>(s.refused_ix2), static_cast<long long>(s.codes_cut));
            // A conversion that lost participants still fails the exit code, after the losses are
            // listed.
            if (audited && audit.loses()) {
                report_losses(audit, path);
                return exit_code::faults;
            }
            return exit_code::done;
        case data::ConversionOutcome::too_old:
            print("Nicht umgesetzt: Datenversion '%s' ist älter als 3.51.\n",
                  state.master_record.data_version().utf8().c_str());
            return exit_code::faults;
        case data::ConversionOutcome::not_started:
            print("Nicht umgesetzt; die Daten sind unverändert.\n");
            return exit_code::faults;
        case data::ConversionOutcome::stopped:
            print("Umsetzung abgebrochen; die alten Daten liegen in htlndat.dat, ein neuer Lauf setzt fort.\n");
            return exit_code::faults;
    }
    // Reached only for an outcome no case above handles.
    return exit_code::faults;
}

int check(const std::string& folder, bool old_checks, bool fix_version) {
    auto system = platform::make_host_system();
    std::string path;
    if (const int rc = enter_folder(*system, folder, "check", path)) return rc;
    // Done before the folder is judged, so the verdict already sees the new version. If it cannot
    // be done, nothing else is checked.
    if (fix_version) {
        const std::string why = data::fix_data_version(*system, "");
        if (!why.empty()) {
            out("Nicht geändert: " + printable(why) + "\n");
            return exit_code::faults;
        }
        out("stamm.dat nennt jetzt die Version 3.52.\n");
    }
    // First the verdict on the folder as a whole: data that are not 3.52,
    // or not whole, get one line, not a fault for every record.
    const data::FolderVerdict verdict = data::judge_data_folder(*system, "");
    // Only a current folder gets the full check of the data file and indexes; any other state
    // prints only the verdict's first line.
    const bool deep = verdict.state == data::FolderState::current;
    if (!deep) {
        out(printable(verdict.faults.front()) + "\n");
        // With --alt, an old-version folder also has its 3.51 data file checked. The result stays
        // a failure, since the data are not current.
        if (verdict.state == data::FolderState::old_version && old_checks) {
            const data::OldFileCheck old = data::check_old_participant_file(*system, "");
            for (const std::string& fault : old.faults) out("FEHLER " + printable(fault) + "\n");
            print("tlndat.dat (3.51): %lld Sätze, %lld lebend, %lld gelöscht; %zu Fehler\n",
                  static_cast<long long>(old.records), static_cast<long long>(old.live_records),
                  static_cast<long long>(old.deleted_records), old.faults.size());
        }
        return exit_code::faults;
    }
    const data::CheckResult result = data::check_participant_files(*system, "");
    // Fault texts can hold any byte of a damaged file: each stays one line.
    for (const std::string& fault : verdict.faults) out("FEHLER " + printable(fault) + "\n");
    for (const std::string& fault : result.faults) out("FEHLER " + printable(fault) + "\n");
    print("tlndat.dat: %lld Sätze, %lld lebend, %lld gelöscht\n", static_cast<long long>(result.records),
                static_cast<long long>(result.live_records), static_cast<long long>(result.deleted_records));
    // One line for each of the four index files, numbered ix1 to ix4 by i + 1.
    for (std::size_t i = 0; i < 4; ++i) {
        print("tlndat.ix%zu: %zu Schlüssel, %d Seiten, Wurzel %d, Tiefe %d\n", i + 1, result.entries[i].size(),
                    result.shapes[i].pages, result.shapes[i].root, result.shapes[i].depth);
    }
    // Faults from the verdict and from the file check are counted together for the exit code.
    const std::size_t faults = verdict.faults.size() + result.faults.size();
    if (faults == 0) {
        print("Keine Fehler gefunden.\n");
        return 0;
    }
    print("%zu Fehler gefunden.\n", faults);
    return 1;
}

// Support: the four index files of a 3.52 folder built again from tlndat.dat.
int reindex(const std::string& folder) {
    auto host = platform::make_host_system();
    ProgressSystem system(*host);
    std::string path;
    if (const int rc = enter_folder(system, folder, "reindex", path)) return rc;
    // The rebuild reads tlndat.dat once.
    Progress progress("Indexdateien werden neu aufgebaut", file_bytes(system, path + "\\tlndat.dat"));
    system.watch(&progress, [](const std::string& p) { return name_of(p) == "TLNDAT.DAT"; });
    const data::ReindexResult r = data::rebuild_participant_indexes(system, "");
    system.watch(nullptr);
    progress.finish(r.outcome == data::ReindexOutcome::rebuilt);
    // A refused rebuild prints its reason and ends there, without any counts.
    if (r.outcome == data::ReindexOutcome::refused) {
        print("Nicht neu aufgebaut: %s\n", r.message.c_str());
        return 1;
    }
    // Only a finished build knows which numbers came twice.
    if (r.outcome != data::ReindexOutcome::failed)
        for (const data::RepeatedNumber& rep : r.left_out_of_ix2) {
        print("Satz %d hat die Teilnehmernummer \"%s\" ein zweites Mal; er fehlt in tlndat.ix2\n", rep.record,
                    u8(rep.number).c_str());
    }
    print("tlndat.dat: %lld Sätze gelesen, %lld lebend, %lld gelöscht, %zu ohne Eintrag in tlndat.ix2 "
                "(Teilnehmernummer doppelt)%s.\n",
                static_cast<long long>(r.records), static_cast<long long>(r.live_records),
                static_cast<long long>(r.deleted_records), r.left_out_of_ix2.size(),
                r.partial_record ? "; ein angebrochener Rest am Dateiende bleibt unbeachtet" : "");
    // The counts are printed even when the rebuild failed; the error message follows them.
    if (r.outcome != data::ReindexOutcome::rebuilt) {
        print("Fehler: %s\n", r.message.c_str());
        return 1;
    }
    print("tlndat.ix1 bis tlndat.ix4 neu aufgebaut.\n");
    return 0;
}

// --- dump ---------------------------------------------------------------

bool read_all(platform::System& system, const std::string& path, std::vector<std::uint8_t>& bytes) {
    platform::FileHandle f;
    // Opened read-only. The whole file is then read with one call, and any short read counts as
    // failure.
    if (system.open_file(path, platform::OpenMode::read_only, 1, f) != platform::code::ok) return false;
    std::uint64_t size = 0;
    bool ok = system.file_bytes(f, size) == platform::code::ok;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(size));
        std::uint32_t done = 0;
        if (size > 0) ok = system.read(f, bytes.data(), static_cast<std::uint32_t>(size), done) == platform::code::ok;
        ok = ok && done == size;
    }
    // Closed on every path once the open succeeded, whether or not the read worked.
    system.close(f);
    return ok;
}

void dump_master(const std::vector<std::uint8_t>& bytes) {
    base::TMasterRecord m;
    // Only the first record is shown; callers make sure bytes holds at least one record.
    std::memcpy(m.data(), bytes.data(), base::TMasterRecord::size);
    // The count printed is the whole records in the file, the master record included.
    print("Stammsatz (Satz 0 von %zu)\n", bytes.size() / base::TMasterRecord::size);
    print("  Datenversion      \"%s\"\n", m.data_version().utf8().c_str());
    print("  Signaltöne        %u\n", m.signal_tones());
    print("  Abbruch: Art %u, Stelle %d, Code %u\n", m.stop_kind(), m.stop_place(), m.stop_code());
}

template <typename Layout>
void dump_participants(const std::vector<std::uint8_t>& bytes, const char* version) {
    // Record 0 is the header, so the count after it is count - 1; callers make sure at least one
    // full record exists, and a remainder is noted as a broken-off rest.
    const std::size_t count = bytes.size() / Layout::size;
    const base::TFileHeader h = base::TFileHeader::decode(bytes.data());
    print("Teilnehmerdatei, Version %s, Sätze zu %zu Bytes: %zu Sätze nach dem Kopfsatz%s\n", version,
                Layout::size, count - 1, bytes.size() % Layout::size ? " (und ein angebrochener Rest)" : "");
    print("Kopfsatz: erster freier Satz %d, freie Sätze %d, Wurzelfeld %d, Satzlänge %u\n", h.first_free,
                h.free_count, h.root, h.record_size);
    Layout rec;
    for (std::size_t n = 1; n < count; ++n) {
        std::memcpy(rec.data(), bytes.data() + n * Layout::size, Layout::size);
        // A non-zero free link marks a deleted record: only the link to the next free record is
        // printed.
        if (rec.free_link() != 0) {
            print("Satz %zu: gelöscht, nächster freier Satz %d\n", n, rec.free_link());
            continue;
        }
        print("Satz %zu: Nr \"%s\" Name \"%s\" Vorname \"%s\" Schlüssel4 \"%s\"+\"%s\"\n", n,
                    rec.ix2_field().utf8().c_str(), rec.ix1_field().utf8().c_str(), rec.ix3_field().utf8().c_str(),
                    rec.ix4_prefix().utf8().c_str(), rec.ix4_suffix().utf8().c_str());
        // Each text field starts with a length byte followed by the text. The length is capped by
        // the matching entry of maxes: a length byte of 200 at off_text57 prints 30 characters.
        const std::size_t texts[] = {pr::off_text57,  pr::off_text98,  pr::off_text124, pr::off_text161,
                                     pr::off_text222, pr::off_text241, pr::off_text260, pr::off_text341,
                                     pr::off_text452, pr::off_text533};
        const std::size_t maxes[] = {30, 25, 36, 60, 18, 18, 80, 105, 80, 80};
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            const std::size_t len = std::min<std::size_t>(rec.data()[texts[i]], maxes[i]);
            if (len == 0) continue;
            print("  @%zu \"%s\"\n", texts[i],
                        u8(std::string_view(reinterpret_cast<const char*>(rec.data() + texts[i] + 1), len)).c_str());
        }
        print("  Werte %u / %u; Ende %u %u %u \"%s\"\n", rec.data()[pr::off_value447],
                    base::get_u32le(rec.data() + pr::off_value448), rec.data()[Layout::off_tail_value1],
                    rec.data()[Layout::off_tail_value2], rec.data()[Layout::off_tail_value3],
                    rec.template text<10>(Layout::off_tail_text).utf8().c_str());
        std::string codes;
        // The code count is printed as stored, but at most code_entries codes are read, numbered
        // from 1.
        const std::size_t shown = std::min<std::size_t>(rec.code_count(), Layout::code_entries);
        for (std::size_t i = 1; i <= shown; ++i) codes += (i > 1 ? " " : "") + rec.code(i).utf8();
        print("  Codes (%u)%s%s\n", rec.code_count(), shown ? ": " : "", codes.c_str());
    }
}

void dump_index(const std::vector<std::uint8_t>& bytes, std::size_t k) {
    const std::size_t rs = base::TIndexPage::record_size(k);
    // Page 0 holds the file header, so pages - 1 index pages follow.
    const std::size_t pages = bytes.size() / rs;
    const base::TFileHeader h = base::TFileHeader::decode(bytes.data());
    print("Indexdatei, Schlüssellänge %zu, Sätze zu %zu Bytes: %zu Seiten\n", k, rs, pages - 1);
    print("Kopfsatz: erster freier Satz %d, freie Sätze %d, Wurzel %d, Satzlänge %u\n", h.first_free,
                h.free_count, h.root, h.record_size);
    for (std::size_t p = 1; p < pages; ++p) {
        const base::TIndexPage page = base::TIndexPage::decode(bytes.data() + p * rs, k);
        print("Seite %zu: %u Einträge, links %d\n", p, page.count, page.left_child);
        // A damaged count cannot read past the page's items: at most max_items are shown.
        const std::size_t n = std::min<std::size_t>(page.count, base::TIndexPage::max_items);
        for (std::size_t i = 0; i < n; ++i) {
            const auto& it = page.items[i];
            print("  %2zu: \"%s\" Satz %d, rechts %d\n", i + 1, it.key.utf8().c_str(), it.record, it.right_child);
        }
    }
    // Keys in order: a walk that visits every page at most once.
    print("Schlüssel in Reihenfolge:\n");
    // A root outside 1 to pages - 1 gives only the heading, with no walk.
    if (h.root <= 0 || static_cast<std::size_t>(h.root) >= pages) return;
    data::IndexWalkHooks hooks;
    hooks.item = [](std::int32_t, std::size_t, const base::TIndexItem& it) {
        print("  \"%s\" Satz %d\n", it.key.utf8().c_str(), it.record);
    };
    data::walk_index_tree(bytes, k, h.root, hooks);
}

int dump(const std::string& file) {
    std::string path;
    if (!to_system(file, path)) return exit_code::usage;
    auto system = platform::make_host_system();
    std::vector<std::uint8_t> bytes;
    if (!read_all(*system, path, bytes)) {
        eprint("korvelt-tool data dump: '%s' lässt sich nicht lesen\n", file.c_str());
        return 1;
    }
    // The name is compared in upper case. A file named STAMM.DAT is taken as a master file before
    // its header is looked at.
    std::string lower = base::cp1252_upper(path);
    const bool named_master = lower.size() >= 9 && lower.compare(lower.size() - 9, 9, "STAMM.DAT") == 0;
    if (bytes.size() >= base::TMasterRecord::size && named_master) {
        dump_master(bytes);
        return 0;
    }
    if (bytes.size() >= base::TFileHeader::size) {
        // The header's record size chooses the layout: first the 3.52 and the 3.51 participant
        // records, then index files.
        const std::uint16_t rs = base::TFileHeader::decode(bytes.data()).record_size;
        if (rs == base::TParticipantRecord::size && bytes.size() >= rs) {
            dump_participants<base::TParticipantRecord>(bytes, "3.52");
            return 0;
        }
        if (rs == base::TParticipantRecord351::size && bytes.size() >= rs) {
            dump_participants<base::TParticipantRecord351>(bytes, "3.51");
            return 0;
        }
        // Index records are 14 * item + 5 bytes long, with item from 10 to 42 and key length item
        // - 9: a record size of 285 gives item 20 and key length 11.
        if (rs > 5 && (rs - 5) % 14 == 0 && bytes.size() >= rs) {
            const std::size_t item = (rs - 5) / 14;
            if (item >= 10 && item <= 42) {
                dump_index(bytes, item - 9);
                return 0;
            }
        }
    }
    // Last choice: any file made of whole master records is shown as a master file.
    if (bytes.size() >= base::TMasterRecord::size && bytes.size() % base::TMasterRecord::size == 0) {
        dump_master(bytes);
        return 0;
    }
    eprint("korvelt-tool data dump: '%s' ist weder Stammdatei noch Teilnehmer- noch Indexdatei\n",
                 file.c_str());
    return 1;
}

}  // namespace

// The usage and help of the data area; cmd_data checks options itself.
const AreaHelp data_help = {
    "data",
    "die Teilnehmerdaten eines Datenordners umsetzen, prüfen, neu indizieren und ausgeben",
    {
        {"convert", "ORDNER", "Setzt Daten der Version 3.51 an Ort und Stelle auf 3.52 um, wie das Umsetzungsfenster.",
         {{"ORDNER", "der Datenordner (die Dateien von \\WKORVELTD\\SEM)"}}},
        {"check", "ORDNER [--alt] [--fix-version]",
         "Urteilt über den Datenordner (Stammdatei, Version, Pflichtdateien, Dateilängen) und prüft bei Daten der "
         "Version 3.52 tlndat.dat mit den vier Indexdateien; nennt jeden Fehler (Rückgabewert 1 bei einem).",
         {{"ORDNER", "der Datenordner (die Dateien von \\WKORVELTD\\SEM)"},
          {"--alt", "bei Daten der Version 3.51 auch deren Teilnehmerdatei prüfen (Kopfsatz, Länge, Freikette)"},
          {"--fix-version", "stamm.dat auf 3.52 setzen, wenn sie 3.51 nennt, tlndat.dat aber ganz im Format 3.52 ist"}}},
        {"reindex", "ORDNER", "Baut die vier Indexdateien von Daten der Version 3.52 aus tlndat.dat neu auf.",
         {{"ORDNER", "der Datenordner (die Dateien von \\WKORVELTD\\SEM)"}}},
        {"dump", "DATEI", "Gibt eine Stamm-, Teilnehmer- oder Indexdatei Satz für Satz aus.",
         {{"DATEI", "stamm.dat, tlndat.dat oder tlndat.ix1 bis tlndat.ix4"}}},
    },
};

int cmd_data(const Args& args) {
    start_command();
    if (const int help = answer_help(data_help, args); help >= 0) return help;
    const bool known = args[0] == "convert" || args[0] == "check" || args[0] == "reindex" || args[0] == "dump";
    if (!known) {
        err("korvelt-tool data: unbekannter Befehl '" + args[0] + "'\n");
        return usage();
    }
    // check takes --alt and --fix-version in any order around exactly one folder; any other
    // option, or a second folder, ends in the usage.
    if (args[0] == "check") {
        std::string folder;
        bool old_checks = false, fix_version = false;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--alt") {
                old_checks = true;
            } else if (args[i] == "--fix-version") {
                fix_version = true;
            } else if (args[i].starts_with("--")) {
                err("korvelt-tool data check: unbekannte Option '" + args[i] + "'\n");
                return usage("check");
            } else if (folder.empty()) {
                folder = args[i];
            } else {
                return usage("check");
            }
        }
        if (folder.empty()) return usage("check");
        return check(folder, old_checks, fix_version);
    }
    // The other commands take no options and exactly one path.
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i].starts_with("--")) {
            err("korvelt-tool data " + args[0] + ": unbekannte Option '" + args[i] + "'\n");
            return usage(args[0]);
        }
    if (args.size() != 2) return usage(args[0]);
    if (args[0] == "convert") return convert(args[1]);
    if (args[0] == "reindex") return reindex(args[1]);
    return dump(args[1]);
}

}  // namespace tools
