// korvelt-tool inspect: one report on an installation below a root (a copy
// of a customer's drive, or a drive on Windows): the program files with
// sizes and SHA-256, against a medium's package when one is named; the data
// version and the check of the participant data; what interrupted runs
// leave behind; the backup sets with their dates.
// Exit code: 0 nothing wrong, 1 something is, 2 the root cannot be read
// (or wrong usage).
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "backup/backup_reader.h"
#include "backup/backup_set.h"
#include "base/cp1252.h"
#include "base/records/master_record.h"
#include "base/version.h"
#include "data/check.h"
#include "data/folder_check.h"
#include "platform/host.h"
#include "platform/sha256.h"
#include "setup/package/medium_seal.h"
#include "setup/package/package_reader.h"
#include "tools/commands.h"
#include "setup/staging.h"
#include "tools/signing.h"
#include "tools/usage.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

namespace code = platform::code;


int usage() { return wrong_usage(inspect_help); }

// Uppercases each byte with std::toupper. The cast to unsigned char keeps bytes above 0x7F valid
// arguments. Every case-insensitive path comparison in this command uses this function on both
// sides.
std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The caller must pass path_upper already uppercased; only the suffix is uppercased here. The size
// test is strict, so a path that is only the suffix does not match: suffix ".ABC" matches "\X.ABC"
// but not ".ABC" itself.
bool ends_with_upper(const std::string& path_upper, std::string_view suffix) {
    const std::string u = upper(std::string(suffix));
    return path_upper.size() > u.size() && path_upper.compare(path_upper.size() - u.size(), std::string::npos, u) == 0;
}

// Appends one backslash unless the path already ends in one; an empty path becomes "\".
std::string with_slash(std::string p) {
    if (p.empty() || p.back() != '\\') p += '\\';
    return p;
}

// Formats the time as DD.MM.YYYY hh:mm:ss with zero padding. snprintf truncates into the 32-byte
// buffer instead of writing past it.
std::string date_text(const platform::FileTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute, t.second);
    return buf;
}

// Every parser reads it: control characters, C1 controls and bytes that are
// no UTF-8 become \u00XX (JSON knows no \x), so printable() on the way out
// finds nothing left to escape.
std::string json_string(const std::string& utf8) {
    std::string out = "\"";
    const auto escape = [&](unsigned v) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04X", v);
        out += buf;
    };
    // i advances by what each branch consumes: one byte for ASCII and for any byte that starts no
    // valid sequence, two for a C1 control, n for a valid sequence.
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // For ASCII this chain only writes escapes. The plain character is appended at the next
        // test, which skips exactly the bytes handled here (quote, backslash, controls below 0x20,
        // DEL).
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7F) escape(c);
        if (c < 0x80) {
            if (c >= 0x20 && c != 0x7F && c != '"' && c != '\\') out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A well-formed sequence of two to four bytes, not a C1 control.
        std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        // A sequence cut off by the end of the string is treated like an invalid lead, so the
        // reads of utf8[i + k] below never pass the end.
        if (n == 0 || i + n > utf8.size()) n = 0;
        // Every byte after the lead must be a continuation byte (10xxxxxx). One that is not voids
        // the whole sequence; then only the lead is escaped, and the next byte is looked at
        // afresh.
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) n = 0;
        // Rejects overlong three-byte forms (E0 followed by less than A0) and the surrogates
        // U+D800..U+DFFF (ED followed by A0 or more).
        if (n == 3 && ((c == 0xE0 && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) ||
                       (c == 0xED && static_cast<unsigned char>(utf8[i + 1]) >= 0xA0)))
            n = 0;
        // Rejects overlong four-byte forms (F0 followed by less than 90) and code points above
        // U+10FFFF (F4 followed by 90 or more).
        if (n == 4 && ((c == 0xF0 && static_cast<unsigned char>(utf8[i + 1]) < 0x90) ||
                       (c == 0xF4 && static_cast<unsigned char>(utf8[i + 1]) >= 0x90)))
            n = 0;
        if (n == 2 && c == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
            escape(static_cast<unsigned char>(utf8[i + 1]));  // U+0080..U+009F
            i += 2;
            continue;
        }
        if (n == 0) {
            escape(c);
            ++i;
            continue;
        }
        // A valid sequence is copied unchanged, so ordinary UTF-8 text stays readable in the
        // output.
        out.append(utf8, i, n);
        i += n;
    }
    return out + "\"";
}

// One file met by list_tree. The path is relative to the root, so the root prefix can be put in
// front again for hashing. Size and time come from the directory listing, not from opening the
// file.
struct FileFound {
    std::string path;  // below the root, "\WKORVELTD\KORVELT.EXE" (code page 1252)
    std::uint64_t size = 0;
    platform::FileTime time;
};

// Every file below `root` + `folder` (folder "\WKORVELTD"), hidden ones
// too. A folder that cannot be read is added to `unreadable` with its code
// ("\WKORVELTD\TDB lässt sich nicht lesen (Fehler 5)"); the walk goes on.
void list_tree(platform::System& sys, const std::string& root, const std::string& folder, std::vector<FileFound>& out,
               std::vector<std::string>& unreadable) {
    std::vector<platform::DirEntry> entries;
    // The mask makes the listing include directories as well as hidden and system entries. Without
    // directory, the recursion below would see no subfolders.
    const platform::Result r = sys.find_files(
        root + folder + "\\*.*", platform::attr::directory | platform::attr::hidden | platform::attr::system, entries);
    // A folder that is not there holds nothing (the root itself was read before).
    if (r == code::file_not_found || r == code::no_more_files || r == code::path_not_found) return;
    // Any other result, such as access denied, is recorded with its numeric code and the subtree
    // is skipped. cmd_inspect turns these lines into problems.
    if (r != code::ok) {
        unreadable.push_back(folder + base::utf8_literal(" lässt sich nicht lesen (Fehler ") + std::to_string(r) + ")");
        return;
    }
    for (const auto& e : entries) {
        // The . and .. entries are skipped, or the recursion would never end.
        if (e.name == "." || e.name == "..") continue;
        const std::string path = folder + "\\" + e.name;
        if (e.attributes & platform::attr::directory)
            list_tree(sys, root, path, out, unreadable);
        else
            out.push_back({path, e.size, e.last_write});
    }
}

// One row of the program-file table. installed is false only for a file the medium has and the
// installation lacks. Then size and sha256 stay empty, and the printers show dashes or leave them
// out.
struct ProgramFile {
    std::string path;
    bool installed = false;
    std::uint64_t size = 0;
    std::string sha256;
    // With --medium: "gleich", "weicht ab", "fehlt", "nicht auf dem Medium".
    std::string against_medium;
};

// A file recognised by leftover_kind: its path below the root and the German description shown in
// the report.
struct Leftover {
    std::string path;
    std::string what;
};

// Built from the two files of a set: data_file for .001, which also supplies bytes and time, and
// catalogue for .W01. Only a set with both files is opened and given a verdict.
struct BackupSet {
    std::string name;  // SEMnnnnn
    std::string folder;  // where it lies (code page 1252, the library's form)
    bool data_file = false, catalogue = false;
    std::uint64_t bytes = 0;
    platform::FileTime time;
    std::string verdict;  // UTF-8; empty: the set is sound (or incomplete, said apart)
};

// Everything the command found, filled by cmd_inspect and read by print_text or print_json. Only
// problems decides the exit code; notes are printed but never make it non-zero.
struct Report {
    std::string root;  // as given (UTF-8)
    std::string medium;
    std::string medium_signature;  // the state of the medium's signature, one line (UTF-8)
    bool program_folder = false;
    std::vector<ProgramFile> files;
    std::string data_version;  // empty: no master file
    bool data_found = false;
    // Set only when the participant check really ran; check holds meaningful counts only then.
    bool data_checked = false;
    data::CheckResult check;
    std::vector<Leftover> leftovers;
    std::vector<BackupSet> sets;
    std::vector<std::string> backup_folders;  // shown, UTF-8
    std::vector<std::string> notes;     // UTF-8; information, not findings
    std::vector<std::string> problems;  // UTF-8
};

// What an interrupted run leaves, by the file's place and name; empty for
// a file of the installation.
std::string leftover_kind(const std::string& path_upper) {
    // The path arrives uppercased and relative to the root, beginning with a backslash, so every
    // literal compared here is uppercase.
    const std::string sem = "\\WKORVELTD\\SEM\\";
    // The extraction's temporaries (setup/staging.h): an old program file
    // moved aside while its target was replaced, or a new one that arrived.
    if (ends_with_upper(path_upper, setup::old_copy_suffix))
        return "alte Programmdatei, beiseitegelegt von einer abgebrochenen Installation";
    if (ends_with_upper(path_upper, setup::staging_suffix)) return "temporäre Datei einer abgebrochenen Extraktion";
    // The names from here on are exact files. The same name in another folder is not taken for a
    // leftover.
    if (path_upper == sem + "HTLNDAT.DAT" || path_upper == sem + "HTLNDAT.$$$")
        return "Arbeitskopie einer unterbrochenen Umsetzung";
    // Only the index temporaries TLNDAT.$I1 to TLNDAT.$I4 are recognised.
    for (int i = 1; i <= 4; ++i)
        if (path_upper == sem + "TLNDAT.$I" + std::to_string(i)) return "Indexdatei eines unterbrochenen Neuaufbaus";
    if (path_upper == sem + "STAMM.NEU") return "Stammdatei einer unterbrochenen Rücksicherung";
    if (path_upper == "\\WKORVELTD\\DDD") return "Notizdatei, die das Programmende nicht gelöscht hat";
    const std::string bbb = "\\WKORVELTD\\BBB";
    // BBB followed by one to three digits with a value of 1..100: BBB7 and BBB007 match, BBB0,
    // BBB101 and BBB12A do not. The digit test runs before stoi so stoi never sees a non-number.
    if (path_upper.rfind(bbb, 0) == 0) {
        const std::string n = path_upper.substr(bbb.size());
        if (!n.empty() && n.size() <= 3 && std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            const int v = std::stoi(n);
            if (v >= 1 && v <= 100) return "Arbeitsdatei einer Tabelle";
        }
    }
    // Any file in the backup folder whose name begins with a tilde. The folder name is uppercased
    // to match the uppercased path.
    if (path_upper.rfind(upper(std::string(backup::backup_folder)) + "\\~", 0) == 0)
        return "Datensicherung, die nicht fertig geschrieben wurde";
    // \XXX only reaches this function from the root-level probe that cmd_inspect adds to the
    // backup tree.
    if (path_upper == "\\XXX") return "Prüfdatei eines Sicherungslaufwerks";
    return {};
}

// The digest of a package entry's contents, walked through a scratch file.
struct MediumEntry {
    std::string target;  // as the catalogue names it, with a leading backslash
    std::string sha256;
    std::uint64_t size = 0;
    // False when copying or hashing the entry failed; compare_with_medium skips such entries.
    bool readable = false;
};

// Opens the medium's package and checks its catalogue. It then extracts each entry in turn into
// one scratch file to hash it. Findings go into problems. It returns false when the package, its
// catalogue or the scratch file fails; entries gathered before that stay in the vector.
bool read_medium(platform::System& sys, const std::string& medium, std::vector<MediumEntry>& entries,
                 std::vector<std::string>& problems) {
    package::PackageReader reader(sys);
    // The reader is given the folder with a trailing backslash.
    const package::Fault f = reader.open(with_slash(medium));
    if (!f.ok()) {
        problems.push_back("Medium: " + shown_message(f.message) + " [Schritt " + std::to_string(f.step) + ", Fehler " +
                           std::to_string(f.code) + "]");
        return false;
    }
    std::vector<package::Fault> faults;
    reader.check_catalogue(faults);
    // Any catalogue fault stops here before any entry is extracted. It is reported as one line,
    // not one line per fault.
    if (!faults.empty()) {
        problems.push_back("Medium: der Paketkatalog ist beschädigt (korvelt-tool package verify)");
        return false;
    }
    std::error_code ec;
    // The scratch name carries the steady clock's tick count, so two runs at once are unlikely to
    // share a file. ec catches a temp directory that cannot be determined.
    const std::filesystem::path scratch_host =
        std::filesystem::temp_directory_path(ec) / ("korvelt-inspect-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".tmp");
    std::string scratch;
    // host_path converts the host path into the form sys takes. A failure is reported once and the
    // walk gives up.
    if (ec || !platform::host_path(scratch_host.string(), scratch)) {
        problems.push_back("Medium: keine Arbeitsdatei für den Vergleich");
        return false;
    }
    // k counts entries from 1 as passed to copy_entry, while the catalogue vector is indexed from
    // 0, hence k - 1.
    for (std::size_t k = 1; k <= reader.entry_count(); ++k) {
        const auto& e = reader.catalogue().entries[k - 1];
        // Entries without a name have no target and are skipped.
        if (e.name_length == 0) continue;
        MediumEntry m;
        m.target = std::string(e.name());
        // Targets are normalised to begin with a backslash so they compare with FileFound paths
        // such as \WKORVELTD\KORVELT.EXE.
        if (m.target.empty() || m.target[0] != '\\') m.target = "\\" + m.target;
        platform::FileHandle h;
        // The scratch file is created anew for each entry and deleted after hashing, so each
        // digest covers one entry's contents only.
        if (sys.create_file(scratch, 1, h) != code::ok) {
            problems.push_back("Medium: keine Arbeitsdatei für den Vergleich");
            return false;
        }
        package::EntryData data;
        const package::Fault cf = reader.copy_entry(k, h, &data);
        sys.close(h);
        if (cf.ok()) {
            platform::Sha256Digest d{};
            if (platform::sha256_file(sys, scratch, d) == code::ok) {
                m.sha256 = platform::to_hex(d);
                // The size is what copy_entry reports in data, not a value from the catalogue.
                m.size = data.bytes;
                m.readable = true;
            }
        }
        sys.delete_file(scratch);
        // The unreadable entry is still pushed, with readable false, which the comparison skips;
        // the walk ends there.
        if (!m.readable) {
            problems.push_back("Medium: Eintrag " + u8(m.target) + " lässt sich nicht lesen (korvelt-tool package verify)");
            entries.push_back(m);
            break;  // the chunks after it cannot be placed any more
        }
        entries.push_back(m);
    }
    // Deletes the scratch file once more after the loop, also when the loop ended through the
    // break.
    sys.delete_file(scratch);
    return true;
}

// Against the medium: first its checksum file (a damaged medium is blamed,
// not the installation), then every entry of its package and the documents
// beside it, as the installation puts them. False only for a path that
// cannot be given to the system.
bool compare_with_medium(platform::System& sys, const std::string& medium_arg, Report& rep) {
    std::string medium;
    // to_system converts the argument into the system's path form. Only this failure yields false,
    // and with it exit code 2.
    if (!to_system(medium_arg, medium)) return false;
    std::vector<package::MediumFault> seal_faults;
    // Every seal finding is reported. medium_damaged then softens later mismatches so they are not
    // counted against the installation.
    const package::SealState seal = package::check_seal(sys, with_slash(medium), seal_faults, true);
    const bool medium_damaged = seal == package::SealState::damaged;
    for (const auto& f : seal_faults)
        rep.problems.push_back("Medium beschädigt: " + u8(f.file) + " (Fehler " + std::to_string(f.code) +
                               ", korvelt-tool package verify)");
    // Whether a setup that carries the maker's certificate takes this medium.
    bool unsigned_fault = false;
    // signature_line turns the signature state into one line and reports through unsigned_fault
    // whether that line is a finding. The line is always shown; it becomes a problem only in that
    // case.
    rep.medium_signature =
        signature_line(package::check_seal_signature(sys, with_slash(medium), {}), false, unsigned_fault);
    if (unsigned_fault) rep.problems.push_back("Medium: " + rep.medium_signature);
    std::vector<MediumEntry> entries;
    // The result is not checked. Its problems are already recorded, and whatever entries were read
    // are still compared.
    read_medium(sys, medium, entries, rep.problems);
    const std::string product = "KORVELT";
    // The four documents beside the package are hashed straight from the medium. One that is
    // absent or cannot be hashed is skipped without a finding.
    for (const std::string& doc : {product + "-Handbuch.pdf", "Informationen zu " + product + "-Demo.pdf",
                                  base::utf8_literal("Ratgeber für Vereinsbuchführung.pdf"),
                                  std::string("Struktur des Kontenrahmens.pdf")}) {
        platform::Sha256Digest d{};
        std::vector<platform::DirEntry> found;
        if (sys.find_files(with_slash(medium) + doc, 0, found) != code::ok || found.empty()) continue;
        if (platform::sha256_file(sys, with_slash(medium) + doc, d) != code::ok) continue;
        // Their target lies in the program folder, so an installed copy there is compared like a
        // package entry. The size comes from the listing.
        entries.push_back({"\\WKORVELTD\\" + doc, platform::to_hex(d), found.front().size, true});
    }
    // Every installed file starts as not on the medium, except SS.DAT, which gets its own mark.
    // The loop below overwrites the mark of each file the medium does carry.
    for (auto& p : rep.files)
        // The backup counter is the program's own, made by the first restore.
        p.against_medium = upper(p.path) == "\\WKORVELTD\\SS.DAT" ? "Sicherungszähler, vom Programm angelegt"
                                                                   : "nicht auf dem Medium";
    for (const auto& e : entries) {
        if (!e.readable) continue;
        // Paths are matched case-insensitively through upper on both sides.
        auto it = std::find_if(rep.files.begin(), rep.files.end(),
                               [&](const ProgramFile& p) { return upper(p.path) == upper(e.target); });
        // A medium entry with no installed file is appended with installed false. The table was
        // sorted before, so missing files appear at its end.
        if (it == rep.files.end()) {
            ProgramFile p;
            p.path = e.target;
            p.against_medium = "fehlt";
            rep.files.push_back(p);
            rep.problems.push_back(u8(e.target) + " fehlt (auf dem Medium vorhanden)");
        } else if (it->sha256 == e.sha256 && it->size == e.size) {
            it->against_medium = "gleich";
        } else if (medium_damaged) {
            // A damaged medium proves nothing against the installation.
            it->against_medium = "weicht ab, das Medium ist beschädigt";
        } else {
            it->against_medium = "weicht ab";
            rep.problems.push_back(u8(e.target) + " weicht vom Medium ab");
        }
    }
    return true;
}

// Writes the report as German text in fixed sections: header, program files, data, leftovers, one
// section per backup folder, notes, and the result with every problem.
void print_text(const Report& r) {
    out("Installation unter " + r.root + "\n");
    if (!r.medium.empty()) out("verglichen mit dem Medium " + r.medium + "\n");
    if (!r.medium_signature.empty()) out("  " + r.medium_signature + "\n");
    out("\nProgrammdateien (\\WKORVELTD ohne \\SEM):\n");
    if (r.files.empty()) out("  (keine)\n");
    for (const auto& f : r.files) {
        char head[64];
        // The size is right-aligned in ten columns. A file known only from the medium shows a dash
        // and 64 dashes in place of the digest, so the columns stay aligned.
        if (f.installed)
            std::snprintf(head, sizeof head, "  %10llu  ", static_cast<unsigned long long>(f.size));
        else
            std::snprintf(head, sizeof head, "  %10s  ", "-");
        out(head + (f.installed ? f.sha256 : std::string(64, '-')) + "  " + u8(f.path) +
            (f.against_medium.empty() ? "" : "  [" + f.against_medium + "]") + "\n");
    }
    out("\nDaten (\\WKORVELTD\\SEM):\n");
    // This line is printed whenever data_found is false: a missing stamm.dat, a too short one, or
    // no program folder. The problem list tells these cases apart.
    if (!r.data_found) {
        out("  keine Stammdatei stamm.dat\n");
    } else {
        out("  Datenversion " + (r.data_version.empty() ? std::string("(leer)") : u8(r.data_version)) + "\n");
        if (r.data_checked) {
            out("  data check: tlndat.dat " + std::to_string(r.check.records) + " Sätze, " +
                std::to_string(r.check.live_records) + " lebend, " + std::to_string(r.check.deleted_records) +
                " gelöscht; " +
                (r.check.clean() ? std::string("keine Fehler") : std::to_string(r.check.faults.size()) + " Fehler") +
                "\n");
            // At most five faults are listed here; the JSON report carries all of them.
            for (std::size_t i = 0; i < r.check.faults.size() && i < 5; ++i) out("    " + r.check.faults[i] + "\n");
            if (r.check.faults.size() > 5) out("    ... (alle mit korvelt-tool data check)\n");
        } else {
            // Reached whenever the data was found but not checked: a different version, a folder
            // verdict of half_converted or version_mismatch, or a failed change into the folder.
            out("  data check: nicht geprüft (nur Daten der Version " + std::string(base::current_data_version) + ")\n");
        }
    }
    out("\nReste unterbrochener Läufe:\n");
    if (r.leftovers.empty()) out("  (keine)\n");
    for (const auto& l : r.leftovers) out("  " + u8(l.path) + "  " + l.what + "\n");
    // Sets are grouped by comparing each set's shown folder with the entries of backup_folders, so
    // both must come from shown().
    for (const auto& folder : r.backup_folders) {
        out("\nDatensicherungen (" + folder + "):\n");
        bool any = false;
        for (const auto& s : r.sets) {
            if (shown(s.folder) != folder) continue;
            any = true;
            // Three cases. Both files give date, bytes and the verdict. Only .001 gives date and
            // bytes with a note on the missing catalogue. Only .W01 gives no date at all.
            out("  " + s.name + "  " + (s.data_file ? date_text(s.time) + "  " + std::to_string(s.bytes) + " Bytes" : "") +
                (s.data_file && s.catalogue ? "" : s.data_file ? "  ohne Katalog .W01" : "  nur Katalog .W01, ohne Daten .001") +
                (s.data_file && s.catalogue ? (s.verdict.empty() ? "  in Ordnung" : "  beschädigt: " + s.verdict) : "") + "\n");
        }
        if (!any) out("  (keine)\n");
    }
    for (const auto& n : r.notes) out("\nHinweis: " + n + "\n");
    if (r.problems.empty()) {
        out("\nErgebnis: in Ordnung\n");
    } else {
        out("\nErgebnis: " + std::to_string(r.problems.size()) + " Befund(e)\n");
        for (const auto& p : r.problems) out("  - " + p + "\n");
    }
}

// Builds the whole JSON text in one string and writes it at once. Every text value goes through
// json_string; absent optional values become null or are left out.
void print_json(const Report& r) {
    std::string j = "{\n";
    j += "  \"root\": " + json_string(r.root) + ",\n";
    // medium and medium_signature are written as null rather than as empty strings when they are
    // empty.
    j += "  \"medium\": " + (r.medium.empty() ? std::string("null") : json_string(r.medium)) + ",\n";
    j += "  \"medium_signature\": " +
         (r.medium_signature.empty() ? std::string("null") : json_string(r.medium_signature)) + ",\n";
    // ok mirrors the exit code: true exactly when problems is empty.
    j += "  \"ok\": " + std::string(r.problems.empty() ? "true" : "false") + ",\n";
    j += "  \"program_folder\": " + std::string(r.program_folder ? "true" : "false") + ",\n";
    j += "  \"program_files\": [";
    // Each element after the first is preceded by a comma. The closing bracket gets its own line
    // only when the array has elements, so an empty one prints as [].
    for (std::size_t i = 0; i < r.files.size(); ++i) {
        const auto& f = r.files[i];
        j += std::string(i ? "," : "") + "\n    {\"path\": " + json_string(u8(f.path)) +
             ", \"installed\": " + (f.installed ? "true" : "false");
        // size and sha256 appear only for installed files, medium only after a comparison.
        if (f.installed) j += ", \"size\": " + std::to_string(f.size) + ", \"sha256\": " + json_string(f.sha256);
        if (!f.against_medium.empty()) j += ", \"medium\": " + json_string(f.against_medium);
        j += "}";
    }
    j += r.files.empty() ? "],\n" : "\n  ],\n";
    j += "  \"data\": {\"found\": " + std::string(r.data_found ? "true" : "false");
    // version is written whenever stamm.dat was read, even when it is empty.
    if (r.data_found) j += ", \"version\": " + json_string(u8(r.data_version));
    j += ", \"checked\": " + std::string(r.data_checked ? "true" : "false");
    if (r.data_checked) {
        j += ", \"records\": " + std::to_string(r.check.records) + ", \"live\": " +
             std::to_string(r.check.live_records) + ", \"deleted\": " + std::to_string(r.check.deleted_records) +
             ", \"faults\": [";
        // Unlike the text report, every fault is listed.
        for (std::size_t i = 0; i < r.check.faults.size(); ++i)
            j += std::string(i ? ", " : "") + json_string(r.check.faults[i]);
        j += "]";
    }
    j += "},\n";
    j += "  \"leftovers\": [";
    for (std::size_t i = 0; i < r.leftovers.size(); ++i)
        j += std::string(i ? "," : "") + "\n    {\"path\": " + json_string(u8(r.leftovers[i].path)) +
             ", \"what\": " + json_string(r.leftovers[i].what) + "}";
    j += r.leftovers.empty() ? "],\n" : "\n  ],\n";
    j += "  \"backup_sets\": [";
    for (std::size_t i = 0; i < r.sets.size(); ++i) {
        const auto& s = r.sets[i];
        // The folder is written in its shown form, the same form the text report groups by.
        j += std::string(i ? "," : "") + "\n    {\"name\": " + json_string(s.name) + ", \"folder\": " + json_string(shown(s.folder)) +
             ", \"data_file\": " + (s.data_file ? "true" : "false") + ", \"catalogue\": " + (s.catalogue ? "true" : "false");
        if (s.data_file) j += ", \"date\": " + json_string(date_text(s.time)) + ", \"bytes\": " + std::to_string(s.bytes);
        // sound and damage exist only for complete sets, since only those are verified.
        if (s.data_file && s.catalogue)
            j += ", \"sound\": " + std::string(s.verdict.empty() ? "true" : "false") +
                 (s.verdict.empty() ? std::string() : ", \"damage\": " + json_string(s.verdict));
        j += "}";
    }
    j += r.sets.empty() ? "],\n" : "\n  ],\n";
    j += "  \"notes\": [";
    for (std::size_t i = 0; i < r.notes.size(); ++i) j += std::string(i ? ", " : "") + json_string(r.notes[i]);
    j += "],\n";
    j += "  \"problems\": [";
    for (std::size_t i = 0; i < r.problems.size(); ++i) j += std::string(i ? ", " : "") + json_string(r.problems[i]);
    j += "]\n}\n";
    out(j);
}

}  // namespace

// Help text used by answer_help and by usage. Its option list names the options cmd_inspect
// parses.
const AreaHelp inspect_help = {
    "inspect",
    "eine Installation prüfen (Kopie eines Kundenlaufwerks)",
    {
        {"", "WURZEL [--medium ORDNER] [--backups ORDNER] [--json]",
         "Ein Bericht über die Installation unter WURZEL: Programmdateien, Datenversion und Prüfung, Reste "
         "abgebrochener Läufe, Datensicherungen (jede wie mit backup verify geprüft).",
         {{"WURZEL", "der Ordner, der einem Laufwerk des Kunden entspricht (unter Windows z. B. D:\\)"},
          {"--medium ORDNER", "vergleicht die Programmdateien mit dem Paket dieses Mediums"},
          {"--backups ORDNER", "prüft auch die Sicherungen in diesem Ordner (z. B. C:\\WSICH-KORVELTD eines anderen Laufwerks)"},
          {"--json", "der Bericht als JSON für Skripte"}}},
    },
    "Rückgabewert: 0 alles in Ordnung; 1 etwas ist nicht in Ordnung; 2 falscher Aufruf oder WURZEL nicht lesbar.\n",
};

// Builds the report in a fixed order: arguments, root check, file trees, leftovers, program files,
// medium comparison, data, backup sets and their verification, notes, then output. Returns 2 for
// usage or path failures; otherwise 0 or 1, by whether problems is empty.
int cmd_inspect(const Args& args) {
    start_command();
    // A non-negative value means help was asked for and answered; that value is returned.
    if (const int help = answer_help(inspect_help, args); help >= 0) return help;
    std::string root_arg, medium_arg, backups_arg;
    bool json = false;
    // Options may stand anywhere around the one positional WURZEL. A repeated --medium or
    // --backups, a missing value, an unknown option or a second positional each end in usage.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json = true;
        } else if (args[i] == "--medium") {
            if (i + 1 >= args.size() || !medium_arg.empty()) return usage();
            medium_arg = args[++i];
        } else if (args[i] == "--backups") {
            if (i + 1 >= args.size() || !backups_arg.empty()) return usage();
            backups_arg = args[++i];
        } else if (!args[i].empty() && args[i][0] == '-') {
            err("korvelt-tool inspect: unbekannte Option " + args[i] + "\n");
            return usage();
        } else if (root_arg.empty()) {
            root_arg = args[i];
        } else {
            return usage();
        }
    }
    if (root_arg.empty()) return usage();

    auto sys = platform::make_host_system();
    std::string root;
    // A root that cannot be converted gives exit code 2, as an unreadable root does.
    if (!to_system(root_arg, root)) return 2;
    // "D:", "D:\" and "Z:\tmp\kunde\" all become a prefix without the last backslash.
    std::string root_prefix = root;
    while (!root_prefix.empty() && root_prefix.back() == '\\') root_prefix.pop_back();
    // A root made only of backslashes leaves no prefix and counts as wrong usage.
    if (root_prefix.empty()) return usage();

    // Can the root be read at all?
    {
        std::vector<platform::DirEntry> top;
        const platform::Result r =
            sys->find_files(root_prefix + "\\*.*", platform::attr::directory | platform::attr::hidden, top);
        // An empty folder answers no_more_files or file_not_found and still counts as readable.
        // Any other error ends the command before a report is written; a file given as root gets
        // its own message.
        if (r != code::ok && r != code::no_more_files && r != code::file_not_found) {
            if (sys->file_exists(root_prefix))
                err("korvelt-tool inspect: " + root_arg + " ist eine Datei, kein Ordner; WURZEL lässt sich nicht lesen\n");
            else
                err("korvelt-tool inspect: " + root_arg + " lässt sich nicht lesen (Fehler " + std::to_string(r) + ")\n");
            return 2;
        }
    }

    Report rep;
    rep.root = root_arg;
    rep.medium = medium_arg;

    // Every file of the program folder and the backup folder, and the root's own.
    std::vector<FileFound> program_tree, backup_tree;
    // A folder that cannot be read is a finding of the report, which goes on
    // with what it can read.
    std::vector<std::string> unreadable;
    // The program tree includes the data folder \WKORVELTD\SEM, which the program-file step below
    // filters out again.
    list_tree(*sys, root_prefix, "\\WKORVELTD", program_tree, unreadable);
    list_tree(*sys, root_prefix, std::string(backup::backup_folder), backup_tree, unreadable);
    // Files directly in the root: an extraction's temporaries can lie there.
    {
        std::vector<platform::DirEntry> top;
        // Only root-level files ending in the staging suffix are kept, so the drive's other root
        // files stay out of the report.
        sys->find_files(root_prefix + "\\*.*", platform::attr::hidden | platform::attr::system, top);
        for (const auto& e : top)
            if (!(e.attributes & platform::attr::directory) && ends_with_upper(upper(e.name), setup::staging_suffix))
                program_tree.push_back({"\\" + e.name, e.size, e.last_write});
    }
    {
        std::vector<platform::DirEntry> probe;
        // A root-level xxx file is added to the backup tree so that leftover_kind names it.
        if (sys->find_files(root_prefix + "\\xxx", platform::attr::hidden, probe) == code::ok && !probe.empty())
            backup_tree.push_back({"\\" + probe.front().name, probe.front().size, probe.front().last_write});
    }
    {
        std::vector<platform::DirEntry> folder;
        // The listing must return the entry and that entry must be a directory; a file named
        // WKORVELTD does not count.
        rep.program_folder = sys->find_files(root_prefix + "\\WKORVELTD", platform::attr::directory, folder) == code::ok &&
                             !folder.empty() && (folder.front().attributes & platform::attr::directory);
    }
    // Unreadable folders are added first, so they head the problem list.
    for (const auto& u : unreadable) rep.problems.push_back(u8(u));

    // Leftovers first; what is left of the program folder outside \SEM are its files.
    for (const auto* tree : {&program_tree, &backup_tree})
        for (const auto& f : *tree) {
            const std::string kind = leftover_kind(upper(f.path));
            if (!kind.empty()) rep.leftovers.push_back({f.path, kind});
        }
    for (const auto& l : rep.leftovers) rep.problems.push_back("Rest eines unterbrochenen Laufs: " + u8(l.path) + " (" + l.what + ")");

    for (const auto& f : program_tree) {
        const std::string up = upper(f.path);
        // Files of the data folder and leftovers are excluded, leaving the program files.
        if (up.rfind("\\WKORVELTD\\SEM\\", 0) == 0 || !leftover_kind(up).empty()) continue;
        ProgramFile p;
        p.path = f.path;
        p.installed = true;
        p.size = f.size;
        platform::Sha256Digest d{};
        // Each file is hashed at the root prefix plus its relative path. An unreadable file stays
        // in the table with 64 question marks and adds a problem.
        const platform::Result hr = platform::sha256_file(*sys, root_prefix + f.path, d);
        if (hr == code::ok) {
            p.sha256 = platform::to_hex(d);
        } else {
            p.sha256 = std::string(64, '?');
            rep.problems.push_back(u8(f.path) + " lässt sich nicht lesen (Fehler " + std::to_string(hr) + ")");
        }
        rep.files.push_back(p);
    }
    // Sorted case-insensitively before the medium comparison, which appends missing files after
    // this order.
    std::sort(rep.files.begin(), rep.files.end(), [](const ProgramFile& a, const ProgramFile& b) {
        return upper(a.path) < upper(b.path);
    });

    // Only a medium path that cannot be converted aborts here; faults of the medium itself are
    // findings.
    if (!medium_arg.empty() && !compare_with_medium(*sys, medium_arg, rep)) return 2;

    // The data: version, then the check of the participant files.
    if (rep.program_folder) {
        // Reached only when the program folder exists. Without it, the data adds no problem of its
        // own.
        const std::string sem = root_prefix + "\\WKORVELTD\\SEM";
        platform::FileHandle f;
        // The master record's size is passed to the open and one unit is read. A done of 1 means a
        // whole record came back.
        if (sys->open_file(sem + "\\stamm.dat", platform::OpenMode::read_only, base::TMasterRecord::size, f) ==
            code::ok) {
            base::TMasterRecord master;
            std::uint32_t done = 0;
            const platform::Result r = sys->read(f, master.data(), 1, done);
            sys->close(f);
            if (r == code::ok && done == 1) {
                rep.data_found = true;
                // The version is taken as text from the record. It may be empty, which print_text
                // shows as (leer).
                rep.data_version = std::string(master.data_version().view());
            } else {
                rep.problems.push_back("stamm.dat ist zu kurz (keine Stammdaten)");
            }
        } else {
            rep.problems.push_back("keine Stammdatei \\WKORVELTD\\SEM\\stamm.dat");
        }
        if (rep.data_found) {
            // The folder's verdict as data check gives it: missing or cut
            // files, a conversion left half-way, a version the files contradict.
            const data::FolderVerdict verdict = data::judge_data_folder(*sys, sem);
            // The verdict's faults become problems for these three states only; for any other
            // state they are not reported.
            if (verdict.state == data::FolderState::current || verdict.state == data::FolderState::half_converted ||
                verdict.state == data::FolderState::version_mismatch)
                for (const auto& f : verdict.faults) rep.problems.push_back("Daten: " + f);
            // A half-done conversion or a version mismatch skips the participant check, since the
            // verdict's faults already stand.
            if (verdict.state == data::FolderState::half_converted || verdict.state == data::FolderState::version_mismatch) {
                // The participant check would only repeat the verdict.
            } else if (rep.data_version != base::current_data_version) {
                rep.problems.push_back("Daten der Version " + u8(rep.data_version) + " statt " +
                                       std::string(base::current_data_version) + " (nicht umgesetzt)");
            } else if (sys->set_current_directory(sem) == code::ok) {
                // Inside the folder, as `data check`: no path grows past what the file routines keep.
                rep.check = data::check_participant_files(*sys, "");
                // If changing into the folder fails, the check is skipped without a finding and
                // data_checked stays false.
                rep.data_checked = true;
                // Only the fault count goes to problems; the faults themselves appear in the data
                // section.
                if (!rep.check.clean())
                    rep.problems.push_back("data check: " + std::to_string(rep.check.faults.size()) +
                                           " Fehler in tlndat.dat und ihren Indexdateien");
            }
        }
    }

    // The backup sets, by name: SEMnnnnn.001 with its catalogue SEMnnnnn.W01.
    for (const auto& f : backup_tree) {
        // Only names right after the backup folder's prefix count: exactly twelve characters, the
        // set prefix, and a dot at index 8, such as SEM00012.001. They are compared uppercased.
        const std::string up = upper(f.path);
        const std::string folder = upper(std::string(backup::backup_folder)) + "\\";
        if (up.rfind(folder, 0) != 0) continue;
        const std::string name = up.substr(folder.size());
        if (name.size() != 12 || name.rfind(std::string(backup::backup_set_prefix), 0) != 0 || name[8] != '.') continue;
        const std::string stem = name.substr(0, 8), ext = name.substr(9);
        if (ext != "001" && ext != "W01") continue;
        // The .001 and the .W01 of one stem meet in the same entry, whichever of them the listing
        // returns first.
        auto it = std::find_if(rep.sets.begin(), rep.sets.end(), [&](const BackupSet& s) { return s.name == stem; });
        if (it == rep.sets.end()) {
            rep.sets.push_back({stem});
            it = rep.sets.end() - 1;
        }
        if (ext == "001") {
            it->data_file = true;
            // Size and time of a set come from its .001 file only.
            it->bytes = f.size;
            it->time = f.time;
        } else {
            it->catalogue = true;
        }
    }
    // Sets with a data file come first, ordered from oldest to newest and then by name.
    // Catalogue-only sets follow, ordered by name.
    std::sort(rep.sets.begin(), rep.sets.end(), [](const BackupSet& a, const BackupSet& b) {
        return a.data_file != b.data_file ? a.data_file : a.time != b.time ? a.time < b.time : a.name < b.name;
    });
    const std::string own_backups = root_prefix + std::string(backup::backup_folder);
    // At this point rep.sets holds only the root's own sets, so every one gets the root's backup
    // folder.
    for (auto& s : rep.sets) s.folder = own_backups;
    rep.backup_folders.push_back(shown(own_backups));

    // Sets in another folder (the restore looks on drive C:).
    if (!backups_arg.empty()) {
        std::string other;
        if (!to_system(backups_arg, other)) return 2;
        while (other.size() > 3 && other.back() == '\\') other.pop_back();
        std::vector<platform::DirEntry> found;
        // The other folder is listed without descending into subfolders.
        const platform::Result r = sys->find_files(other + "\\*.*", platform::attr::hidden | platform::attr::system, found);
        // An unreadable folder is a finding, but the command goes on; the loop below runs over
        // whatever found holds.
        if (r != code::ok && r != code::no_more_files && r != code::file_not_found) {
            rep.problems.push_back("Sicherungsordner " + shown(other) + " lässt sich nicht lesen (Fehler " + std::to_string(r) + ")");
        }
        std::vector<BackupSet> more;
        for (const auto& e : found) {
            const std::string name = upper(e.name);
            if (name.size() != 12 || name.rfind(std::string(backup::backup_set_prefix), 0) != 0 || name[8] != '.') continue;
            const std::string stem = name.substr(0, 8), ext = name.substr(9);
            if (ext != "001" && ext != "W01") continue;
            auto it = std::find_if(more.begin(), more.end(), [&](const BackupSet& b) { return b.name == stem; });
            if (it == more.end()) {
                // Each set keeps this folder, so verification opens the set there and printing
                // groups it under it.
                more.push_back({stem, other});
                it = more.end() - 1;
            }
            if (ext == "001") {
                it->data_file = true;
                it->bytes = e.size;
                it->time = e.last_write;
            } else {
                it->catalogue = true;
            }
        }
        // Sorted like the root's own sets and appended after them, so each folder's sets stay
        // together.
        std::sort(more.begin(), more.end(), [](const BackupSet& a, const BackupSet& b) {
            return a.data_file != b.data_file ? a.data_file : a.time != b.time ? a.time < b.time : a.name < b.name;
        });
        rep.sets.insert(rep.sets.end(), more.begin(), more.end());
        rep.backup_folders.push_back(shown(other));
    }

    // Each whole set gets the judgement of backup verify and the restore.
    for (auto& s : rep.sets) {
        // An incomplete set is a finding and is not opened.
        if (!s.data_file || !s.catalogue) {
            rep.problems.push_back("Datensicherung " + s.name + " in " + shown(s.folder) + " ist unvollständig");
            continue;
        }
        backup::SetReader reader(*sys);
        // Open, check and verdict run in turn, each only if the one before succeeded. The failing
        // step's message becomes the set's verdict; the individual faults from check are not
        // reported one by one.
        backup::ReadResult r = reader.open(backup::set_paths(s.folder + "\\" + s.name + ".001"));
        std::vector<backup::SetFault> faults;
        if (r.ok()) r = reader.check(faults);
        if (r.ok()) r = reader.verdict();
        if (!r.ok()) {
            s.verdict = shown_message(r.message);
            rep.problems.push_back("Datensicherung " + s.name + " in " + shown(s.folder) + ": " + s.verdict +
                                   " (korvelt-tool backup verify)");
        }
    }

    // A drive that holds only backup sets is no broken installation.
    if (!rep.program_folder) {
        // A missing program folder is a problem only when no backup set was found either; with
        // sets it is only a note.
        if (rep.sets.empty())
            rep.problems.push_back("kein Programmordner \\WKORVELTD");
        else
            rep.notes.push_back("kein Programmordner \\WKORVELTD; das Laufwerk hält nur Datensicherungen");
    }
    // The restore looks for sets on drive C: only.
    const bool backups_unreadable = std::any_of(unreadable.begin(), unreadable.end(), [](const std::string& u) {
        // Matches unreadable lines of the backup folder and its subfolders, which begin with the
        // backup folder name. upper on both sides makes the test case-insensitive.
        return upper(u).starts_with(upper(std::string(backup::backup_folder)));
    });
    // The hint appears only when the program folder exists, no --backups was given, the backup
    // folder was readable, and no set has a data file; catalogue-only sets do not count.
    if (rep.program_folder && backups_arg.empty() && !backups_unreadable &&
        std::none_of(rep.sets.begin(), rep.sets.end(), [](const BackupSet& b) { return b.data_file; }))
        rep.notes.push_back("unter " + root_arg +
                            " liegt keine Datensicherung; die Rücksicherung sucht sie in C:\\WSICH-KORVELTD. "
                            "Mit --backups ORDNER werden sie mitgeprüft");

    if (json)
        print_json(rep);
    else
        print_text(rep);
    // 0 without problems, 1 with any; notes alone never raise the exit code.
    return rep.problems.empty() ? 0 : 1;
}

}  // namespace tools
