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
#include "tools/tool_io.h"

namespace tools {

namespace {

using platform::Result;
namespace code = platform::code;

int usage() {
    err("Aufruf: korvelt-tool backup make DATENORDNER SICHERUNGSORDNER [--number N | --counter SS_DAT]\n"
        "        korvelt-tool backup list SICHERUNGSORDNER\n"
        "        korvelt-tool backup verify SET\n"
        "        korvelt-tool backup unpack SET ZIELWURZEL\n"
        "SET ist die Datendatei (.001) oder der Katalog (.W01) einer Sicherung.\n"
        "Ohne --number und --counter erhält die neue Sicherung die Nummer nach der höchsten im Ordner.\n");
    return 2;
}

bool parse_number(const std::string& s, long& v) {
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    v = std::strtol(s.c_str(), nullptr, 10);
    return true;
}

struct FoundSet {
    long number;
    platform::DirEntry entry;
};

// The sets of a folder as the restore finds them: "SEM" + five digits,
// the catalogues (".Wnn") left out, oldest first, equal times in search order.
Result find_sets(platform::System& sys, const std::string& folder, std::vector<FoundSet>& sets) {
    std::vector<platform::DirEntry> entries;
    Result r = sys.find_files(folder + "\\*.*", platform::attr::hidden | platform::attr::system | platform::attr::read_only |
                                                 platform::attr::archive, entries);
    if (r != code::ok && r != code::file_not_found && r != code::no_more_files) return r;
    for (const auto& e : entries) {
        if (e.attributes & platform::attr::directory) continue;
        const std::string name = base::cp1252_upper(e.name);
        if (name.size() < 10 || !name.starts_with(backup::backup_set_prefix)) continue;
        long number = 0;
        if (!parse_number(name.substr(3, 5), number)) continue;
        if (name[9] == 'W' && name.size() >= 12 && std::isdigit(static_cast<unsigned char>(name[10])) &&
            std::isdigit(static_cast<unsigned char>(name[11])))
            continue;
        sets.push_back({number, e});
    }
    std::stable_sort(sets.begin(), sets.end(),
                     [](const FoundSet& a, const FoundSet& b) { return a.entry.last_write < b.entry.last_write; });
    return code::ok;
}

int cmd_make(const Args& args) {
    if (args.size() != 3 && args.size() != 5) return usage();
    std::string data, backups;
    if (!to_system(args[1], data) || !to_system(args[2], backups)) return 2;
    auto sys = platform::make_host_system();

    long number = -1;
    std::string counter;
    if (args.size() == 5) {
        if (args[3] == "--number") {
            if (!parse_number(args[4], number) || number > backup::max_set_number) {
                err("korvelt-tool: --number erwartet eine Zahl von 0 bis 99999\n");
                return 2;
            }
        } else if (args[3] == "--counter") {
            if (!to_system(args[4], counter)) return 2;
        } else {
            return usage();
        }
    }
    if (Result r = make_folders(*sys, backups); r != code::ok) {
        err("korvelt-tool: Ordner " + u8(backups) + " kann nicht angelegt werden (Fehler " + std::to_string(r) + ")\n");
        return 1;
    }
    if (number < 0 && counter.empty()) {
        std::vector<FoundSet> sets;
        find_sets(*sys, backups, sets);
        number = 1;
        for (const auto& s : sets) number = std::max(number, s.number + 1);
        if (number > backup::max_set_number) {
            err("korvelt-tool: im Ordner ist keine freie Setnummer nach der höchsten; bitte --number angeben\n");
            return 1;
        }
    }
    const backup::MakeResult m = counter.empty()
                                     ? backup::make_backup_set(*sys, data, backups, static_cast<std::int32_t>(number))
                                     : backup::make_counted_backup_set(*sys, data, backups, counter);
    if (!m.ok()) {
        err("korvelt-tool: " + u8(m.message) + "\n");
        return 1;
    }
    const backup::SetPaths paths = backup::set_paths(backups, m.number);
    out("Sicherung " + backup::set_name(m.number) + " geschrieben: " + std::to_string(m.catalogue.count) + " Dateien, " +
        std::to_string(m.records) + " Sätze, " + std::to_string(m.catalogue.records_per_percent) + " Sätze je Prozent\n");
    out("  " + u8(paths.data) + "\n  " + u8(paths.catalogue) + "\n");
    for (std::size_t i = 0; i < backup::complete_set.size(); ++i)
        if (m.catalogue.entries[i].record_size != backup::complete_set[i].record_size)
            out("  " + std::string(backup::complete_set[i].name) + ": Satzgröße " + std::to_string(m.catalogue.entries[i].record_size) +
                " laut Kopfsatz (aktuelle Datenversion: " + std::to_string(backup::complete_set[i].record_size) + ")\n");
    return 0;
}

std::string time_text(const platform::FileTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute, t.second);
    return buf;
}

int cmd_list(const Args& args) {
    if (args.size() != 2) return usage();
    std::string folder;
    if (!to_system(args[1], folder)) return 2;
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    auto sys = platform::make_host_system();
    std::vector<FoundSet> sets;
    if (Result r = find_sets(*sys, folder, sets); r != code::ok) {
        err("korvelt-tool: Ordner " + u8(folder) + " kann nicht durchsucht werden (Fehler " + std::to_string(r) + ")\n");
        return 1;
    }
    if (sets.empty()) {
        out("Keine Sicherung in " + u8(folder) + "\n");
        return 0;
    }
    out("Nummer  Zeit                 Dateien     Sätze  Datei\n");
    for (const auto& s : sets) {
        // The restore opens the set by its number, whatever the listed name's extension.
        backup::SetReader reader(*sys);
        std::string state;
        std::string files = "-", records = "-";
        backup::ReadResult r = reader.open(backup::set_paths(folder, static_cast<std::int32_t>(s.number)));
        if (r.ok()) {
            std::vector<backup::SetFault> faults;
            r = reader.check(faults);
            if (r.ok()) {
                files = std::to_string(reader.catalogue().count);
                records = std::to_string(reader.total_records());
                if (std::any_of(faults.begin(), faults.end(), [](const auto& f) { return f.refuses; }))
                    state = "  beschädigt";
                else if (!faults.empty())
                    state = "  mit Mängeln";
            }
        }
        if (!r.ok()) state = "  " + u8(r.message);
        char line[96];
        std::snprintf(line, sizeof line, "%6ld  %-19s  %7s  %8s  ", s.number, time_text(s.entry.last_write).c_str(),
                      files.c_str(), records.c_str());
        out(line + u8(s.entry.name) + state + "\n");
    }
    return 0;
}

bool open_set(const std::string& host, backup::SetReader& reader) {
    std::string path;
    if (!to_system(host, path)) return false;
    const backup::ReadResult r = reader.open(backup::set_paths(path));
    if (!r.ok()) {
        err("korvelt-tool: " + u8(r.message) + "\n");
        return false;
    }
    return true;
}

int cmd_verify(const Args& args) {
    if (args.size() != 2) return usage();
    auto sys = platform::make_host_system();
    backup::SetReader reader(*sys);
    if (!open_set(args[1], reader)) return 1;
    std::vector<backup::SetFault> faults;
    const backup::ReadResult r = reader.check(faults);
    for (const auto& f : faults) out(u8(f.message) + (f.refuses ? "" : " (lesbar)") + "\n");
    if (!r.ok()) {
        err("korvelt-tool: " + u8(r.message) + "\n");
        return 1;
    }
    const auto& cat = reader.catalogue();
    if (faults.empty()) {
        out("Sicherung in Ordnung: " + std::to_string(cat.count) + " Dateien, " + std::to_string(reader.total_records()) +
            " Sätze, " + std::to_string(cat.records_per_percent) + " Sätze je Prozent\n");
        return 0;
    }
    const bool refused = std::any_of(faults.begin(), faults.end(), [](const auto& f) { return f.refuses; });
    out(std::to_string(faults.size()) + " Fehler" +
        (refused ? "; die Sicherung kann nicht zurückgeschrieben werden\n" : "; die Sicherung ist trotzdem lesbar\n"));
    return 1;
}

int cmd_unpack(const Args& args) {
    if (args.size() != 3) return usage();
    auto sys = platform::make_host_system();
    backup::SetReader reader(*sys);
    if (!open_set(args[1], reader)) return 1;
    std::string root;
    if (!to_system(args[2], root)) return 2;
    while (root.size() > 3 && root.back() == '\\') root.pop_back();

    // A refused set must not even leave the folders behind.
    std::vector<backup::SetFault> faults;
    backup::ReadResult r = reader.check(faults);
    const bool refused = std::any_of(faults.begin(), faults.end(), [](const auto& f) { return f.refuses; });
    if (r.ok() && !refused) {
        std::string sem(backup::data_folder);
        sem.pop_back();
        if (Result m = make_folders(*sys, root + sem); m != code::ok) {
            err("korvelt-tool: Ordner " + u8(root + sem) + " kann nicht angelegt werden (Fehler " + std::to_string(m) + ")\n");
            return 1;
        }
    }
    struct Show : backup::UnpackObserver {
        void end_file(std::size_t, const base::TBackupCatalogueEntry& e, std::uint32_t records) override {
            out("  " + u8(e.path.str()) + ": " + std::to_string(records) + " Sätze\n");
        }
    } show;
    // A refused set comes back as damaged with its first reason.
    if (r.ok()) r = reader.unpack(root, &show);
    if (!r.ok()) {
        err("korvelt-tool: " + u8(r.message) + "\n");
        return 1;
    }
    out("Sicherung zurückgeschrieben nach " + u8(root) + ": " + std::to_string(reader.catalogue().count) + " Dateien, " +
        std::to_string(reader.total_records()) + " Sätze\n");
    return 0;
}

}  // namespace

int cmd_backup(const Args& args) {
    if (args.empty()) return usage();
    if (args[0] == "make") return cmd_make(args);
    if (args[0] == "list") return cmd_list(args);
    if (args[0] == "verify") return cmd_verify(args);
    if (args[0] == "unpack") return cmd_unpack(args);
    return usage();
}

}  // namespace tools
