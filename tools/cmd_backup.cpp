// korvelt-tool backup: make, list, verify and unpack backup sets with the
// same writer and reader the program uses.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backup/backup_reader.h"
#include "backup/backup_set.h"
#include "backup/backup_writer.h"
#include "base/cp1252.h"
#include "platform/host.h"
#include "tools/commands.h"
#include "tools/progress.h"
#include "tools/tool_io.h"
#include "tools/usage.h"

namespace tools {

namespace {

using platform::Result;
namespace code = platform::code;

// Every caller returns this value as its exit code; with no command given, the usage of the whole
// backup area is meant.
int usage(const std::string& command = {}) { return wrong_usage(backup_help, command); }

// Only 1 to 9 ASCII digits pass, so no sign, space or overflow can reach strtol: "00042" gives 42,
// and "-1", "" or "1234567890" return false with v left as it was.
bool parse_number(const std::string& s, long& v) {
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    v = std::strtol(s.c_str(), nullptr, 10);
    return true;
}

// One backup set as find_sets found it: the number parsed from its name and the directory entry
// whose last_write orders the list and whose name cmd_list prints.
struct FoundSet {
    long number;
    platform::DirEntry entry;
};

// The sets of a folder as the restore finds them: "SEM" + five digits,
// the catalogues (".Wnn") left out, oldest first, equal times in search order.
Result find_sets(platform::System& sys, const std::string& folder, std::vector<FoundSet>& sets) {
    std::vector<platform::DirEntry> entries;
    // The attribute mask asks for hidden, system, read-only and archive files too, so such sets
    // are not passed over.
    Result r = sys.find_files(folder + "\\*.*", platform::attr::hidden | platform::attr::system | platform::attr::read_only |
                                                 platform::attr::archive, entries);
    // A search that finds nothing counts as an empty folder and returns ok with sets empty; any
    // other code, such as path_not_found, goes back to the caller, which cmd_list turns into a
    // message.
    if (r != code::ok && r != code::file_not_found && r != code::no_more_files) return r;
    for (const auto& e : entries) {
        if (e.attributes & platform::attr::directory) continue;
        // Upper-cased in code page 1252, so the prefix and the 'W' test below ignore case.
        const std::string name = base::cp1252_upper(e.name);
        // name[9] is read below, so names under 10 characters are skipped; the five digits are
        // taken from positions 3 to 7, right after the prefix.
        if (name.size() < 10 || !name.starts_with(backup::backup_set_prefix)) continue;
        long number = 0;
        if (!parse_number(name.substr(3, 5), number)) continue;
        // Skips catalogues: "SEM00042.W01" has 'W' at 9 and digits at 10 and 11, so it is dropped,
        // while "SEM00042.001" is kept with number 42.
        if (name[9] == 'W' && name.size() >= 12 && std::isdigit(static_cast<unsigned char>(name[10])) &&
            std::isdigit(static_cast<unsigned char>(name[11])))
            continue;
        sets.push_back({number, e});
    }
    std::stable_sort(sets.begin(), sets.end(),
                     [](const FoundSet& a, const FoundSet& b) { return a.entry.last_write < b.entry.last_write; });
    // ok even when nothing matched; cmd_make ignores this result and takes an empty list as "no
    // sets yet".
    return code::ok;
}

// Whether `path` lies in `folder` (both code page 1252, without regard to case).
bool inside(const std::string& path, const std::string& folder) {
    // A backslash is added unless one is there, so folder "C:\DATA" gives prefix "C:\DATA\" and
    // "C:\DATA2\X" does not count as inside.
    const std::string f = base::cp1252_upper(folder) + (folder.ends_with('\\') ? "" : "\\");
    return base::cp1252_upper(path).starts_with(f);
}

// A plain case-blind string compare: no separators, "." or ".." are normalised, so two spellings
// of one file compare unequal.
bool same_path(const std::string& a, const std::string& b) { return base::cp1252_upper(a) == base::cp1252_upper(b); }

// Size in bytes of the files of `pattern`; 0 when nothing is found.
std::uint64_t bytes_of(platform::System& sys, const std::string& pattern) {
    // The pattern may hold wildcards: the sizes of all matches are summed, and any result other
    // than ok gives 0.
    std::vector<platform::DirEntry> found;
    std::uint64_t bytes = 0;
    if (sys.find_files(pattern, platform::attr::hidden | platform::attr::system | platform::attr::read_only |
                                    platform::attr::archive, found) == code::ok)
        for (const auto& e : found) bytes += e.size;
    return bytes;
}

// Appends the platform's numeric result code, in parentheses, to a message.
std::string error_text(Result r) { return " (Fehler " + std::to_string(r) + ")"; }

// The words of a command line after its fixed arguments: "--overwrite"
// anywhere among them, taken out.
bool take_flag(Args& args, const std::string& flag) {
    // Only the first occurrence is removed; a repeated flag stays in args and makes the caller's
    // argument count check fail, so it ends in the usage.
    const auto at = std::find(args.begin(), args.end(), flag);
    if (at == args.end()) return false;
    args.erase(at);
    return true;
}

// Either file is enough, so a set with only its catalogue left still blocks a write without
// --overwrite.
bool set_present(platform::System& sys, const backup::SetPaths& paths) {
    return sys.file_exists(paths.data) || sys.file_exists(paths.catalogue);
}

int cmd_make(const Args& given_args) {
    // Copied so the flag can be taken out; what is left is "make DATA BACKUPS", optionally
    // followed by "--number N" or "--counter FILE".
    Args args = given_args;
    const bool overwrite = take_flag(args, "--overwrite");
    if (args.size() != 3 && args.size() != 5) return usage("make");
    std::string data, backups;
    if (!to_system(args[1], data) || !to_system(args[2], backups)) return exit_code::usage;
    while (data.size() > 3 && data.back() == '\\') data.pop_back();
    while (backups.size() > 3 && backups.back() == '\\') backups.pop_back();
    // The writer works through ProgressSystem, which wraps the host so that its reads can be
    // counted for the progress bar.
    auto host = platform::make_host_system();
    ProgressSystem sys(*host);

    // -1 stands for "no number chosen yet"; later steps test number >= 0 or number < 0 against it.
    long number = -1;
    std::string counter;
    if (args.size() == 5) {
        if (args[3] == "--number") {
            // parse_number already rules out a sign, so only the upper bound is left to check.
            if (!parse_number(args[4], number) || number > backup::max_set_number) {
                err("korvelt-tool: --number erwartet eine Zahl von 0 bis 99999\n");
                return exit_code::usage;
            }
        } else if (args[3] == "--counter") {
            if (!to_system(args[4], counter)) return exit_code::usage;
        } else {
            return usage("make");
        }
    }
    // A set already there, or a counter that would start again at 1, would
    // replace a customer's set without a word: only when asked.
    if (!counter.empty() && !overwrite) {
        base::TBackupCounter c;
        // Without --overwrite the counter must be readable: a missing counter file stops here
        // rather than letting the counted writer start again at 1.
        if (Result r = backup::read_backup_counter(sys, counter, c); r != code::ok) {
            err("korvelt-tool: Zählerdatei " + shown(counter) + " fehlt oder ist nicht lesbar" + error_text(r) +
                "; ohne sie finge die Zählung bei 1 an. Mit --overwrite wird sie neu angelegt\n");
            return exit_code::faults;
        }
        // The counter's next number is borrowed only for the existence check below; a value out of
        // range leaves number at -1, so that check is skipped.
        if (c.next_set() >= 0 && c.next_set() <= backup::max_set_number) number = static_cast<long>(c.next_set());
    }
    // Without --overwrite, an existing data file or catalogue under the chosen number stops the
    // run before anything is written.
    if (number >= 0 && !overwrite && set_present(sys, backup::set_paths(backups, static_cast<std::int32_t>(number)))) {
        err("korvelt-tool: Sicherung " + backup::set_name(static_cast<std::int32_t>(number)) + " gibt es schon in " + shown(backups) +
            "; mit --overwrite wird sie ersetzt\n");
        return exit_code::faults;
    }
    // The counted writer takes its number from the counter itself, so the borrowed value is
    // dropped again.
    if (!counter.empty()) number = -1;
    // The folder is created before find_sets searches it; if it cannot be made, the run stops
    // before any data are read.
    if (Result r = make_folders(sys, backups); r != code::ok) {
        err("korvelt-tool: Ordner " + shown(backups) + " kann nicht angelegt werden" + error_text(r) + "\n");
        return exit_code::faults;
    }
    // One past the highest number present, 1 for an empty folder: sets 3 and 7 give 8, whatever
    // their times. A folder already holding the largest allowed number has no free number after
    // it.
    if (number < 0 && counter.empty()) {
        std::vector<FoundSet> sets;
        find_sets(sys, backups, sets);
        number = 1;
        for (const auto& s : sets) number = std::max(number, s.number + 1);
        if (number > backup::max_set_number) {
            err("korvelt-tool: im Ordner ist keine freie Setnummer nach der höchsten; bitte --number angeben\n");
            return exit_code::faults;
        }
    }
    // The writer reads every file of the data folder that goes into the set once.
    std::uint64_t total = 0;
    // The progress total is the size of every file named by complete_set in the data folder; names
    // that match nothing add 0.
    for (const auto& layout : backup::complete_set) total += bytes_of(sys, data + "\\" + std::string(layout.name));
    Progress progress("Sicherung wird geschrieben", total);
    // Only reads of paths inside the data folder move the bar, so the writer's own output is not
    // counted.
    sys.watch(&progress, [&](const std::string& path) { return inside(path, data); });
    const backup::MakeResult m = counter.empty()
                                     ? backup::make_backup_set(sys, data, backups, static_cast<std::int32_t>(number))
                                     : backup::make_counted_backup_set(sys, data, backups, counter);
    // Unwatched right after the writer, since the progress object lives only in this function.
    sys.watch(nullptr);
    if (!m.ok()) {
        progress.finish(false);
        err("korvelt-tool: " + shown_message(m.message) + "\n");
        return exit_code::faults;
    }
    progress.finish(true);
    // m.number is the number actually written, which in the counter case came from the counter.
    const backup::SetPaths paths = backup::set_paths(backups, m.number);
    out("Sicherung " + backup::set_name(m.number) + " geschrieben: " + std::to_string(m.catalogue.count) + " Dateien, " +
        std::to_string(m.records) + " Sätze, " + std::to_string(m.catalogue.records_per_percent) + " Sätze je Prozent\n");
    out("  " + shown(paths.data) + "\n  " + shown(paths.catalogue) + "\n");
    // Catalogue entries are matched with complete_set by position i; a record size that differs
    // from the current one is printed as information and does not fail the run.
    for (std::size_t i = 0; i < backup::complete_set.size(); ++i)
        if (m.catalogue.entries[i].record_size != backup::complete_set[i].record_size)
            out("  " + std::string(backup::complete_set[i].name) + ": Satzgröße " + std::to_string(m.catalogue.entries[i].record_size) +
                " laut Kopfsatz (aktuelle Datenversion: " + std::to_string(backup::complete_set[i].record_size) + ")\n");
    // Data whose files contradict a set (a header naming a size no version
    // has) make a set that verify and the restore refuse: said now, not at
    // the restore.
    backup::SetReader reader(*host);
    // Open, check and verdict run in that order, each only after the one before succeeded. The
    // reader works on the host directly, so the read-back is not counted in the progress bar; the
    // single faults are not printed here, only the failing step's message.
    std::vector<backup::SetFault> faults;
    backup::ReadResult judged = reader.open(paths);
    if (judged.ok()) judged = reader.check(faults);
    if (judged.ok()) judged = reader.verdict();
    if (!judged.ok()) {
        err("korvelt-tool: die neue Sicherung besteht die Prüfung nicht: " + shown_message(judged.message) +
            "; die Daten sind zu prüfen (korvelt-tool data check)\n");
        return exit_code::faults;
    }
    return exit_code::done;
}

// Day.month.year hour:minute:second, 19 characters for a four-digit year, which matches the %-19s
// column of cmd_list; the 32-byte buffer leaves room for wider fields.
std::string time_text(const platform::FileTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute, t.second);
    return buf;
}

int cmd_list(const Args& args) {
    if (args.size() != 2) return usage("list");
    std::string folder;
    if (!to_system(args[1], folder)) return exit_code::usage;
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    // A plain host system: list shows no progress bar.
    auto sys = platform::make_host_system();
    std::vector<FoundSet> sets;
    if (Result r = find_sets(*sys, folder, sets); r != code::ok) {
        // A path that exists but cannot be searched is told apart as a file; otherwise
        // path_not_found means a missing folder, and any other code is reported with its number.
        if (sys->file_exists(folder))
            err("korvelt-tool: " + shown(folder) + " ist eine Datei, kein Ordner\n");
        else if (r == code::path_not_found)
            err("korvelt-tool: Ordner " + shown(folder) + " fehlt" + error_text(r) + "\n");
        else
            err("korvelt-tool: Ordner " + shown(folder) + " kann nicht durchsucht werden" + error_text(r) + "\n");
        return exit_code::faults;
    }
    if (sets.empty()) {
        out("Keine Sicherung in " + shown(folder) + "\n");
        return exit_code::done;
    }
    out("Nummer  Zeit                 Dateien     Sätze  Datei\n");
    for (const auto& s : sets) {
        // The restore opens the set by its number, whatever the listed name's extension.
        backup::SetReader reader(*sys);
        // An empty state means the set passed. "-" stays in the file and record columns unless the
        // check succeeds.
        std::string state;
        std::string files = "-", records = "-";
        // Because the set is opened by number, two files "SEM00042.001" and "SEM00042.002" both
        // show the state of set 42.
        backup::ReadResult r = reader.open(backup::set_paths(folder, static_cast<std::int32_t>(s.number)));
        if (r.ok()) {
            std::vector<backup::SetFault> faults;
            r = reader.check(faults);
            if (r.ok()) {
                files = std::to_string(reader.catalogue().count);
                records = std::to_string(reader.total_records());
                // A set that opens and checks but fails the verdict still shows its counts, marked
                // as damaged.
                if (!reader.verdict().ok()) state = "  beschädigt";
            }
        }
        // An open or check failure replaces the state with its message, so at most one of the two
        // notes is shown.
        if (!r.ok()) state = "  " + shown_message(r.message);
        // The fixed fields take 48 characters; longer counts only widen their fields, and snprintf
        // cuts anything past 95.
        char line[96];
        std::snprintf(line, sizeof line, "%6ld  %-19s  %7s  %8s  ", s.number, time_text(s.entry.last_write).c_str(),
                      files.c_str(), records.c_str());
        // The file name is printed as found, not as the set paths derived from the number.
        out(line + u8(s.entry.name) + state + "\n");
    }
    return exit_code::done;
}

// The set a path on the command line names (its data file or its catalogue).
bool set_of(const std::string& typed, backup::SetPaths& paths) {
    std::string path;
    if (!to_system(typed, path)) return false;
    // set_paths derives both the data file and the catalogue from either name, so verify and
    // unpack accept both.
    paths = backup::set_paths(path);
    return true;
}

// The open failure is reported here; callers only return the faults exit code.
bool open_set(backup::SetReader& reader, const backup::SetPaths& paths) {
    const backup::ReadResult r = reader.open(paths);
    if (!r.ok()) {
        err("korvelt-tool: " + shown_message(r.message) + "\n");
        return false;
    }
    return true;
}

int cmd_verify(const Args& args) {
    if (args.size() != 2) return usage("verify");
    backup::SetPaths paths;
    if (!set_of(args[1], paths)) return exit_code::usage;
    auto host = platform::make_host_system();
    ProgressSystem sys(*host);
    // The check reads the data file once.
    Progress progress("Sicherung wird geprüft", bytes_of(sys, paths.data));
    sys.watch(&progress, [&](const std::string& path) { return same_path(path, paths.data); });
    backup::SetReader reader(sys);
    if (!open_set(reader, paths)) return exit_code::faults;
    std::vector<backup::SetFault> faults;
    // The faults are printed even when check itself fails, and then the failure follows on
    // standard error.
    const backup::ReadResult r = reader.check(faults);
    progress.finish(r.ok());
    for (const auto& f : faults) out(shown_message(f.message) + "\n");
    if (!r.ok()) {
        err("korvelt-tool: " + shown_message(r.message) + "\n");
        return exit_code::faults;
    }
    const auto& cat = reader.catalogue();
    // The exit code rests on the fault list alone: verify does not call verdict.
    if (faults.empty()) {
        out("Sicherung in Ordnung: " + std::to_string(cat.count) + " Dateien, " + std::to_string(reader.total_records()) +
            " Sätze, " + std::to_string(cat.records_per_percent) + " Sätze je Prozent\n");
        return exit_code::done;
    }
    out(std::to_string(faults.size()) + " Fehler; die Sicherung kann nicht zurückgeschrieben werden\n");
    return exit_code::faults;
}

// The name a file of the set is written under until every file is whole:
// "~" before its name, beside it, so a cut-off run never looks like data.
std::string pending_name(const std::string& path) {
    // With no backslash, npos + 1 wraps to 0 and the "~" goes in front of the whole name:
    // "C:\X\A.DAT" gives "C:\X\~A.DAT", and "A.DAT" gives "~A.DAT".
    const std::size_t cut = path.find_last_of('\\');
    return path.substr(0, cut + 1) + "~" + path.substr(cut + 1);
}

int cmd_unpack(const Args& given_args) {
    Args args = given_args;
    const bool overwrite = take_flag(args, "--overwrite");
    // After the flag is taken out, exactly "unpack SET ROOT" must remain.
    if (args.size() != 3) return usage("unpack");
    backup::SetPaths paths;
    if (!set_of(args[1], paths)) return exit_code::usage;
    std::string root;
    if (!to_system(args[2], root)) return exit_code::usage;
    while (root.size() > 3 && root.back() == '\\') root.pop_back();
    auto host = platform::make_host_system();
    ProgressSystem sys(*host);
    // The check reads the data file once, the rebuild once more.
    Progress progress("Sicherung wird zurückgeschrieben", 2 * bytes_of(sys, paths.data));
    sys.watch(&progress, [&](const std::string& path) { return same_path(path, paths.data); });
    backup::SetReader reader(sys);
    if (!open_set(reader, paths)) return exit_code::faults;

    // The same judgement as verify: a damaged set writes nothing, not even
    // its folders.
    std::vector<backup::SetFault> faults;
    backup::ReadResult r = reader.check(faults);
    // The verdict is asked for only after a successful check; a failing check goes to the branch
    // below with its own message.
    if (r.ok() && !reader.verdict().ok()) {
        progress.finish(false);
        for (const auto& f : faults) err(shown_message(f.message) + "\n");
        err("korvelt-tool: Sicherung beschädigt (" + std::to_string(faults.size()) +
            " Fehler, siehe backup verify); nichts geschrieben\n");
        return exit_code::faults;
    }
    if (!r.ok()) {
        progress.finish(false);
        err("korvelt-tool: " + shown_message(r.message) + "\n");
        return exit_code::faults;
    }
    const auto& cat = reader.catalogue();
    std::vector<std::string> targets;
    // Each target is root joined directly to the catalogue's path; root lost its trailing
    // backslashes above.
    for (std::size_t i = 0; i < cat.count; ++i) targets.push_back(root + cat.entries[i].path.str());

    // Data already in the target is a customer's: replaced only when asked.
    if (!overwrite) {
        std::vector<std::string> present;
        for (const auto& t : targets)
            if (sys.file_exists(t)) present.push_back(t);
        // The message names the first existing file and counts the others; without --overwrite
        // nothing, not even a folder, has been made yet.
        if (!present.empty()) {
            progress.finish(false);
            err("korvelt-tool: im Ziel liegen schon Daten (" + shown(present.front()) +
                (present.size() > 1 ? " und " + std::to_string(present.size() - 1) + " weitere Dateien" : std::string()) +
                "); mit --overwrite werden sie ersetzt. Nichts geschrieben\n");
            return exit_code::faults;
        }
    }
    // The data folder is created under root before unpacking, using backup::data_folder without
    // its last character.
    std::string sem(backup::data_folder);
    sem.pop_back();
    if (Result m = make_folders(sys, root + sem); m != code::ok) {
        progress.finish(false);
        err("korvelt-tool: Ordner " + shown(root + sem) + " kann nicht angelegt werden" + error_text(m) + "\n");
        return exit_code::faults;
    }
    // Collects one line per finished file, to be printed only once the whole set is written. It
    // also sends every file to its pending "~" name, so no final name is touched during the
    // unpack.
    struct Show : backup::UnpackObserver {
        std::vector<std::string> lines;
        void end_file(std::size_t, const base::TBackupCatalogueEntry& e, std::uint32_t records) override {
            lines.push_back("  " + u8(e.path.str()) + ": " + std::to_string(records) + " Sätze\n");
        }
        std::string target_path(std::size_t, const base::TBackupCatalogueEntry&, std::string path) override {
            return pending_name(path);
        }
    } show;
    // Deletes the pending name of every target; results are ignored, so files that are not there
    // do no harm.
    const auto drop_pending = [&] {
        for (const auto& t : targets) sys.delete_file(pending_name(t));
    };
    // Leftovers of a run that was cut off are ours to remove.
    drop_pending();
    reader.set_flush_files(true);
    // unpack writes under root through the observer; with the pending names, a failure leaves
    // every target untouched.
    r = reader.unpack(root, &show);
    if (!r.ok()) {
        // Whatever the failed unpack wrote under "~" names is removed before reporting.
        drop_pending();
        progress.finish(false);
        err("korvelt-tool: " + shown_message(r.message) + "; das Ziel ist unverändert\n");
        return exit_code::faults;
    }
    // Every file is whole: now they take their names.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (Result m = sys.rename_file(pending_name(targets[i]), targets[i]); m != code::ok) {
            progress.finish(false);
            err("korvelt-tool: " + shown(pending_name(targets[i])) + " kann nicht in " + shown(targets[i]) +
                " umbenannt werden" + error_text(m) + "; " + std::to_string(i) + " von " + std::to_string(targets.size()) +
                " Dateien sind ersetzt, die übrigen liegen mit ~ vor dem Namen daneben\n");
            return exit_code::faults;
        }
    }
    progress.finish(true);
    // Per-file lines come after the progress bar is finished, from what the observer collected.
    for (const auto& line : show.lines) out(line);
    out("Sicherung zurückgeschrieben nach " + shown(root) + ": " + std::to_string(cat.count) + " Dateien, " +
        std::to_string(reader.total_records()) + " Sätze\n");
    return exit_code::done;
}

}  // namespace

// The usage and help of the backup area: for each command its arguments, its description and each
// argument's meaning. usage() and answer_help both read it.
const AreaHelp backup_help = {
    "backup",
    "Sicherungen anlegen, auflisten, prüfen und zurückschreiben",
    {
        {"make", "DATENORDNER SICHERUNGSORDNER [--number N | --counter SS_DAT] [--overwrite]",
         "Legt eine Sicherung der Dateien eines Datenordners (wie \\WKORVELTD\\SEM) im Sicherungsordner an.",
         {{"DATENORDNER", "der Ordner mit den Dateien der Daten"},
          {"SICHERUNGSORDNER", "wohin die Sicherung kommt (wird angelegt, wenn er fehlt)"},
          {"--number N", "die Nummer der neuen Sicherung, 0 bis 99999"},
          {"--counter SS_DAT", "die Nummer aus dieser Zählerdatei nehmen und sie dort weiterzählen"},
          {"(ohne beide)", "die Nummer nach der höchsten im Sicherungsordner"},
          {"--overwrite", "eine vorhandene Sicherung dieser Nummer ersetzen, eine fehlende Zählerdatei neu anlegen"}}},
        {"list", "SICHERUNGSORDNER", "Listet die Sicherungen eines Ordners, älteste zuerst, mit ihrem Zustand.",
         {{"SICHERUNGSORDNER", "der Ordner mit den Sicherungen (SEMnnnnn.001, SEMnnnnn.W01)"}}},
        {"verify", "SET",
         "Prüft jedes Katalogfeld gegen die Sicherung selbst und jeden Block; nennt jeden Fehler (Rückgabewert 1 bei einem).",
         {{"SET", "die Datendatei (.001) oder der Katalog (.W01) der Sicherung"}}},
        {"unpack", "SET ZIELWURZEL [--overwrite]",
         "Schreibt die Dateien einer Sicherung unter ZIELWURZEL zurück, wie es die Wiederherstellung tut; nie eine beschädigte.",
         {{"SET", "die Datendatei (.001) oder der Katalog (.W01) der Sicherung"},
          {"ZIELWURZEL", "steht für das Laufwerk: die Dateien kommen nach ZIELWURZEL/WKORVELTD/SEM"},
          {"--overwrite", "Dateien ersetzen, die dort schon liegen"}}},
    },
    "SET ist die Datendatei (.001) oder der Katalog (.W01) einer Sicherung.\n"
    "Ohne --number und --counter erhält die neue Sicherung die Nummer nach der höchsten im Ordner.\n",
};

int cmd_backup(const Args& args) {
    start_command();
    // A non-negative result means the help was answered, and it is returned as the exit code.
    if (const int help = answer_help(backup_help, args); help >= 0) return help;
    // An option the command does not know is named, not only answered with the usage.
    {
        // The options each command accepts; list and verify accept none.
        const std::vector<std::string> known = args[0] == "make"     ? std::vector<std::string>{"--number", "--counter", "--overwrite"}
                                               : args[0] == "unpack" ? std::vector<std::string>{"--overwrite"}
                                                                     : std::vector<std::string>{};
        // Any word starting with "--" that the command does not know is named before the command
        // runs. This is done only for the four known commands; an unknown command gets its own
        // message below.
        for (std::size_t i = 1; i < args.size(); ++i)
            if (args[i].starts_with("--") && std::find(known.begin(), known.end(), args[i]) == known.end() &&
                (args[0] == "make" || args[0] == "list" || args[0] == "verify" || args[0] == "unpack")) {
                err("korvelt-tool backup " + args[0] + ": unbekannte Option '" + args[i] + "'\n");
                return usage(args[0]);
            }
    }
    if (args[0] == "make") return cmd_make(args);
    if (args[0] == "list") return cmd_list(args);
    if (args[0] == "verify") return cmd_verify(args);
    if (args[0] == "unpack") return cmd_unpack(args);
    err("korvelt-tool backup: unbekannter Befehl '" + args[0] + "'\n");
    return usage();
}

}  // namespace tools
