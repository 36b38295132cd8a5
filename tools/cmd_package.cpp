// korvelt-tool package: build, list, seal and verify the distribution package
// (d_vaskD.000 and d_vaskD.dat) with the same reader the extraction uses, and
// the medium's checksum file (d_vaskD.sha256) with the same check.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "common/catalogue_source.h"
#include "platform/host.h"
#include "setup/package/medium_seal.h"
#include "setup/package/package_reader.h"
#include "setup/package/package_writer.h"
#include "tools/commands.h"
#include "tools/progress.h"
#include "tools/signing.h"
#include "tools/tool_io.h"
#include "tools/usage.h"

namespace tools {

namespace {

using platform::Result;
namespace code = platform::code;

// Every usage error in this area ends here. Without a command it points to the help for the whole
// package area, otherwise to that subcommand's help, and the result of wrong_usage becomes the
// exit code.
int usage(const std::string& command = {}) { return wrong_usage(package_help, command); }

// A folder path as the reader and writer take it: with its trailing backslash.
std::string as_folder(std::string path) {
    // Only a missing trailing backslash is added. "D:\out" becomes "D:\out\", "D:\out\" stays as
    // it is, and an empty path becomes a single backslash.
    if (path.empty() || path.back() != '\\') path += '\\';
    return path;
}

// Strips spaces, tabs and carriage returns from both ends, so CRLF manifests parse like LF ones.
// For example, " a b\r" gives "a b", and a string holding only such characters gives an empty
// string.
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Pairs a parsed entry with its physical manifest line number, so faults reported by entry index
// can be shown as "Zeile N". Lines meant to be empty keep a default entry with empty source and
// target.
struct ManifestLine {
    int line = 0;
    package::PackageSource entry;  // source as a system path, target in code page 1252
};

// The whole of a (small) file through the system; false when it cannot be read.
bool read_small_file(platform::System& sys, const std::string& path, std::uint64_t limit, std::string& bytes) {
    // The file is opened read-only, and the handle is closed on every path after a successful
    // open.
    platform::FileHandle f;
    if (sys.open_file(path, platform::OpenMode::read_only, 1, f) != code::ok) return false;
    std::uint64_t size = 0;
    // The size is checked against the limit before any allocation, so a file that is too large
    // fails without being read.
    bool ok = sys.file_bytes(f, size) == code::ok && size <= limit;
    if (ok) {
        bytes.assign(size, '\0');
        std::uint32_t done = 0;
        // A zero-size file succeeds without any read call and yields an empty string. Otherwise a
        // single read must deliver exactly the whole size, so a short read counts as failure.
        ok = size == 0 || (sys.read(f, bytes.data(), static_cast<std::uint32_t>(size), done) == code::ok && done == size);
    }
    sys.close(f);
    return ok;
}

// Reads the manifest; every line that cannot be used is named in `faults`.
bool read_manifest(platform::System& sys, const std::string& path, std::vector<ManifestLine>& lines,
                   std::vector<std::string>& faults) {
    std::string content;
    // The manifest may be at most 1u << 20 = 1048576 bytes; a larger file is reported as
    // unreadable.
    if (!read_small_file(sys, path, 1u << 20, content)) {
        err("korvelt-tool: Manifest " + shown(path) + " lässt sich nicht lesen\n");
        return false;
    }
    // Relative sources start from the manifest's folder.
    const std::string base_dir = path.substr(0, path.find_last_of('\\') + 1);
    // base_dir above keeps everything up to and including the last backslash. With no backslash,
    // npos + 1 wraps to 0, base_dir is empty, and relative sources stay relative to the current
    // folder.
    std::size_t at = 0;
    int number = 0;
    // Splits on '\n'. The last line needs no newline, and a trailing newline adds no extra line
    // because at then equals the size.
    while (at < content.size()) {
        std::size_t end = content.find('\n', at);
        if (end == std::string::npos) end = content.size();
        const std::string text = content.substr(at, end - at);
        at = end + 1;
        // number counts every physical line, blank and comment lines too, so the reported numbers
        // match what an editor shows.
        ++number;
        const std::string where = "Zeile " + std::to_string(number) + ": ";
        const std::string line = trim(text);
        // Only a '#' at the start of the trimmed line makes a comment; such lines and blank lines
        // create no entry at all.
        if (line.empty() || line[0] == '#') continue;
        // The last bar separates source from target. So "a|b | X" gives the source "a|b" and the
        // target "X".
        const auto bar = line.rfind('|');
        if (bar == std::string::npos) {
            faults.push_back(where + "kein '|' zwischen Quelldatei und Zielname");
            continue;
        }
        const std::string source = trim(line.substr(0, bar));
        const std::string target = trim(line.substr(bar + 1));
        ManifestLine m;
        m.line = number;
        // A bare "|" yields an empty entry that still takes an entry number. A source without a
        // target is recorded as a fault but also appended, so the entries after it keep their
        // numbers.
        if (target.empty()) {
            // A deliberate empty entry has no source either; a source without
            // a name is a forgotten name.
            if (!source.empty()) faults.push_back(where + "Quelldatei ohne Zielname");
            lines.push_back(m);
            continue;
        }
        // The target is converted before the source is checked. A line whose target cannot be
        // converted and whose source is empty therefore reports only the conversion problem.
        if (!base::utf8_to_cp1252(target, m.entry.target)) {
            faults.push_back(where + "Zielname '" + target + "' ist in Codepage 1252 nicht darstellbar");
            continue;
        }
        if (source.empty()) {
            faults.push_back(where + "Zielname ohne Quelldatei");
            continue;
        }
        std::string src;
        if (!base::utf8_to_cp1252(source, src)) {
            faults.push_back(where + "Quelle '" + source + "' ist in Codepage 1252 nicht darstellbar");
            continue;
        }
        // Forward slashes are accepted and turned into backslashes before the test for an absolute
        // path.
        std::replace(src.begin(), src.end(), '/', '\\');
        // A path is absolute when it starts with a backslash or has a colon as its second
        // character. For example, "data\x.bin" in manifest "D:\m\list.txt" becomes
        // "D:\m\data\x.bin".
        const bool absolute = src[0] == '\\' || (src.size() > 1 && src[1] == ':');
        m.entry.source = absolute ? src : base_dir + src;
        lines.push_back(m);
    }
    // Returns true even when faults were collected; false means only that the manifest itself
    // could not be read.
    return true;
}

// The first entry must be a compiled text catalogue that the program can load.
void check_text_catalogue(platform::System& sys, const std::string& source, std::vector<std::string>& faults,
                          const std::string& where) {
    std::string image;
    // The limit is the catalogue capacity times the fixed record size, so a larger file is
    // rejected before it is parsed.
    const std::uint64_t limit = common::catalogue_capacity * base::TTextRecord::size;
    if (!read_small_file(sys, source, limit, image)) {
        faults.push_back(where + "Textkatalog: lässt sich nicht lesen oder hat mehr als 5000 Texte");
        return;
    }
    std::vector<common::CatalogueFault> cf;
    common::dump_catalogue(image, cf);
    for (const auto& f : cf) faults.push_back(where + "Textkatalog: " + common::describe(f));
    std::set<char> groups;
    // The first byte of each fixed-size record counts as its group. A trailing partial record is
    // skipped by the loop condition.
    for (std::size_t at = 0; at + base::TTextRecord::size <= image.size(); at += base::TTextRecord::size) groups.insert(image[at]);
    // Only the number of distinct groups is compared with the size of catalogue_groups_order.
    if (groups.size() != common::catalogue_groups_order.size())
        faults.push_back(where + "Textkatalog: er muss alle sieben Gruppen E F H I K T U enthalten");
}

// Writes the checksum file over what lies in `folder` now and names it.
bool seal(platform::System& sys, const std::string& folder) {
    // write_seal fills covered with the names it hashed; they are listed under the path of the
    // checksum file.
    std::vector<std::string> covered;
    package::MediumFault fault;
    if (!package::write_seal(sys, folder, covered, fault)) {
        err("korvelt-tool: Prüfsummendatei nicht geschrieben: " + shown_message(fault.file) + " (Fehler " +
            std::to_string(fault.code) + ")\n");
        return false;
    }
    out("Prüfsummendatei geschrieben: " + shown(folder + std::string(package::seal_file)) + "\n");
    for (const auto& name : covered) out("  " + u8(name) + "\n");
    return true;
}

int cmd_build(const Args& args) {
    // Exactly "build OUTPUT MANIFEST"; any other argument count is a usage error.
    if (args.size() != 3) return usage("build");
    std::string folder;
    if (!to_system(args[1], folder)) return exit_code::usage;
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();

    // The host is wrapped so that reads through sys can drive the progress display. Every later
    // step uses sys, not host.
    auto host = platform::make_host_system();
    ProgressSystem progress_sys(*host);
    platform::System* sys = &progress_sys;
    std::vector<ManifestLine> lines;
    std::vector<std::string> faults;
    std::string manifest;
    if (!to_system(args[2], manifest)) return exit_code::usage;
    // Only an unreadable manifest stops here. All other problems are gathered so that one run
    // reports them all.
    if (!read_manifest(*sys, manifest, lines, faults)) return exit_code::faults;
    // Turns a 1-based entry index back into "Zeile N: ". An index of 0 or past the end gives an
    // empty prefix. This works because entries is built from lines one for one, in the same order.
    auto line_of = [&](std::size_t entry) {
        return entry >= 1 && entry <= lines.size() ? "Zeile " + std::to_string(lines[entry - 1].line) + ": " : std::string();
    };
    if (lines.empty()) {
        faults.push_back("das Manifest nennt keinen Eintrag; Eintrag 1 muss der Textkatalog sein");
    } else if (!package::is_catalogue_target(lines[0].entry.target)) {
        faults.push_back(line_of(1) + "Eintrag 1 muss der Textkatalog nach \\WKORVELTD\\TDB\\text.txt sein, nicht '" +
                         u8(lines[0].entry.target) + "'");
    } else {
        check_text_catalogue(*sys, lines[0].entry.source, faults, line_of(1));
    }

    std::vector<package::PackageSource> entries;
    for (const auto& l : lines) entries.push_back(l.entry);
    std::vector<std::uint64_t> sizes;
    // check_sources also fills sizes, which later set the range of the progress display.
    for (const auto& f : package::check_sources(*sys, entries, sizes))
        faults.push_back(line_of(f.entry) + shown_message(f.message));

    // With any fault nothing is written, and the output folder is not even created.
    if (!faults.empty()) {
        for (const auto& f : faults) err(shown(manifest) + ": " + f + "\n");
        err("korvelt-tool: " + std::to_string(faults.size()) + " Fehler; es wurde nichts geschrieben\n");
        return exit_code::faults;
    }
    // Trailing backslashes were removed while the folder is longer than three characters. So
    // "D:\out\\" becomes "D:\out", but "D:\" keeps its backslash.
    if (Result r = make_folders(*sys, folder); r != code::ok) {
        err("korvelt-tool: Ordner " + shown(folder) + " kann nicht angelegt werden (Fehler " + std::to_string(r) + ")\n");
        return exit_code::faults;
    }
    // Writing the package reads every source once.
    std::uint64_t total = 0;
    // The progress range is the sum of all source sizes, since writing reads each source once.
    for (const std::uint64_t size : sizes) total += size;
    std::vector<package::BuildFault> write_faults;
    package::BuildSummary summary;
    bool written;
    {
        Progress progress("Paket wird geschrieben", total);
        // Sources are stored upper-cased in code page 1252, so the watch predicate matches a path
        // despite differing case. Empty entries add nothing.
        std::set<std::string> sources;
        for (const auto& e : entries)
            if (!e.source.empty()) sources.insert(base::cp1252_upper(e.source));
        // The predicate answers true only for paths that are package sources.
        progress_sys.watch(&progress, [&](const std::string& path) { return sources.count(base::cp1252_upper(path)) != 0; });
        written = package::write_package(*sys, as_folder(folder), entries, write_faults, &summary);
        // The watch is cleared before the block ends, because both the predicate and progress
        // refer to locals of this block.
        progress_sys.watch(nullptr);
        progress.finish(written);
    }
    if (!written) {
        // Write faults carry entry indices and are mapped back to manifest lines. On failure no
        // checksum file is written.
        for (const auto& f : write_faults) err("korvelt-tool: " + line_of(f.entry) + shown_message(f.message) + "\n");
        return exit_code::faults;
    }
    out("Paket geschrieben: " + std::to_string(entries.size()) + " Einträge, " + std::to_string(summary.bytes) +
        " Bytes in " + std::to_string(summary.chunks) + " Stücken\n");
    out("  " + shown(as_folder(folder) + std::string(package::catalogue_file)) + "\n  " +
        shown(as_folder(folder) + std::string(package::data_file)) + "\n");
    // The checksum file is written last, so it covers the package just written. If sealing fails,
    // the run returns a fault code even though the package exists.
    return seal(*sys, as_folder(folder)) ? exit_code::done : exit_code::faults;
}

// Reads the file the user named for an option; false (with a message) when
// it cannot be read.
bool read_named_file(platform::System& sys, const std::string& option, const std::string& typed, std::string& bytes) {
    std::string path;
    if (!to_system(typed, path)) return false;
    // The limit is max_signature_bytes, and an empty file counts as unreadable, just like one that
    // cannot be opened.
    if (read_small_file(sys, path, platform::max_signature_bytes, bytes) && !bytes.empty()) return true;
    err("korvelt-tool: " + option + " " + typed + " lässt sich nicht lesen\n");
    return false;
}

int cmd_seal(const Args& args) {
    std::string folder_arg, cert_arg, key_arg, p12_arg;
    // Each of --cert, --key and --pkcs12 may appear once, with its value in the next argument. One
    // positional argument not starting with "--" is the folder, and anything else is a usage
    // error.
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string* option = args[i] == "--cert" ? &cert_arg : args[i] == "--key" ? &key_arg
                              : args[i] == "--pkcs12"                     ? &p12_arg
                                                                           : nullptr;
        if (option != nullptr) {
            if (i + 1 >= args.size() || !option->empty()) return usage("seal");
            *option = args[++i];
        } else if (folder_arg.empty() && args[i].rfind("--", 0) != 0) {
            folder_arg = args[i];
        } else {
            return usage("seal");
        }
    }
    const bool pem = !cert_arg.empty() || !key_arg.empty();
    // A folder is required. --cert and --key must come together, and that pair excludes --pkcs12;
    // for example, "seal D:\m --cert c.pem" alone is a usage error.
    if (folder_arg.empty() || (pem && (cert_arg.empty() || key_arg.empty())) || (pem && !p12_arg.empty()))
        return usage("seal");
    std::string folder;
    if (!to_system(folder_arg, folder)) return exit_code::usage;
    folder = as_folder(folder);
    auto sys = platform::make_host_system();
    // The maker's key first: a key that cannot be read leaves the medium as it was.
    MakerKey maker;
    // Key files are read before anything on the medium is touched.
    if (pem && (!read_named_file(*sys, "--cert", cert_arg, maker.certificate) ||
                !read_named_file(*sys, "--key", key_arg, maker.key)))
        return exit_code::faults;
    if (!p12_arg.empty() && !read_named_file(*sys, "--pkcs12", p12_arg, maker.pkcs12)) return exit_code::faults;
    if (pem || !p12_arg.empty()) {
        std::string der, why;
        // A trial signature over empty text proves the key usable before the checksum file is
        // rewritten. If it fails, the medium stays as it was.
        if (!sign_detached("", maker, der, why)) {
            err("korvelt-tool: nicht unterschrieben: " + why + "\n");
            return exit_code::faults;
        }
    }
    if (!seal(*sys, folder)) return exit_code::faults;
    // Without a key the medium is sealed but unsigned, and the run ends here.
    if (!pem && p12_arg.empty()) return exit_code::done;

    std::string text, der, why;
    package::MediumFault fault;
    // The exact bytes of the checksum file are read back and signed, then the signature is
    // written; the first failing step stops the chain. A message from signing is preferred over
    // the file fault in the report.
    if (!package::seal_bytes(*sys, folder, text, fault) || !sign_detached(text, maker, der, why) ||
        !package::write_seal_signature(*sys, folder, der, fault)) {
        err("korvelt-tool: nicht unterschrieben: " +
            (why.empty() ? shown_message(fault.file) + " (Fehler " + std::to_string(fault.code) + ")" : why) + "\n");
        return exit_code::faults;
    }
    // Checked as setup checks it, against the certificate that signed.
    const package::SealSignature check = package::check_seal_signature(*sys, folder, {});
    bool bad = false;
    const std::string line = signature_line(check, false, bad);
    if (bad || check.state != package::SignatureState::good) {
        err("korvelt-tool: " + line + "\n");
        return exit_code::faults;
    }
    out("Signatur geschrieben: " + shown(folder + std::string(package::signature_file)) + " (unterschrieben von " +
        check.signer + ")\n");
    return exit_code::done;
}

// What the seal says about the medium, as lines for verify.
std::string medium_fault_line(const package::MediumFault& f) {
    std::string why;
    // For the checksum file itself the only outcomes are damaged or unreadable. Other files can
    // differ, be missing (file or path not found) or be unreadable. Every line carries step
    // damaged_medium and the raw code.
    if (f.file == package::seal_file)
        why = f.code == package::damaged_seal ? "ist beschädigt" : "lässt sich nicht lesen";
    else if (f.code == package::contents_differ)
        why = "stimmt nicht mit der Prüfsumme überein";
    else if (f.code == code::file_not_found || f.code == code::path_not_found)
        why = "fehlt";
    else
        why = "lässt sich nicht lesen";
    return shown_message(f.file) + ": " + why + "  [Schritt " + std::to_string(package::step::damaged_medium) + ", Fehler " +
           std::to_string(f.code) + "]";
}

std::string fault_line(const package::Fault& f) {
    // Each package fault is shown with its step and code, in the same bracket form as the medium
    // faults.
    return shown_message(f.message) + "  [Schritt " + std::to_string(f.step) + ", Fehler " + std::to_string(f.code) + "]";
}

bool open_package(const std::string& folder, package::PackageReader& reader) {
    // The trailing backslash is added here; an open fault is printed immediately and makes the
    // result false.
    const package::Fault f = reader.open(as_folder(folder));
    if (!f.ok()) {
        err("korvelt-tool: " + fault_line(f) + "\n");
        return false;
    }
    return true;
}

// Walks the data of every named entry; stops at the first fault in the
// data, after which no chunk can be placed any more.
struct Walk {
    // data is indexed by entry number minus one.
    std::vector<package::EntryData> data;
    package::Fault fault;
    // walked always counts a prefix: entries 1 to walked were either empty or fully copied.
    std::size_t walked = 0;  // entries whose chunks were all found
};
Walk walk(package::PackageReader& reader) {
    Walk w;
    w.data.resize(reader.entry_count());
    for (std::size_t k = 1; k <= reader.entry_count(); ++k) {
        // Empty entries are skipped without a copy and still count as walked.
        if (reader.catalogue().entries[k - 1].name_length == 0) {
            ++w.walked;
            continue;
        }
        // The empty destination argument is passed while the entry's data goes into data; the walk
        // stops at the first fault.
        w.fault = reader.copy_entry(k, {}, &w.data[k - 1]);
        if (!w.fault.ok()) break;
        ++w.walked;
    }
    return w;
}

int cmd_list(const Args& args) {
    // Exactly "list FOLDER".
    if (args.size() != 2) return usage("list");
    std::string folder;
    if (!to_system(args[1], folder)) return exit_code::usage;
    auto sys = platform::make_host_system();
    package::PackageReader reader(*sys);
    if (!open_package(folder, reader)) return exit_code::faults;
    const Walk w = walk(reader);
    const auto& cat = reader.catalogue();
    out("Eintrag  Stücke       Bytes  Name\n");
    for (std::size_t k = 1; k <= reader.entry_count(); ++k) {
        const auto& e = cat.entries[k - 1];
        // Byte counts appear only for entries within the walked prefix; every later entry shows
        // "?".
        const std::string bytes = k <= w.walked ? std::to_string(w.data[k - 1].bytes) : "?";
        char head[40];
        // The field widths line up with the header printed above, and snprintf cuts off anything
        // beyond the 40-byte buffer.
        std::snprintf(head, sizeof head, "%7zu  %6u  %10s  ", k, static_cast<unsigned>(e.chunk_count), bytes.c_str());
        out(head + (e.name_length == 0 ? std::string("(leer, wird übergangen)") : u8(std::string(e.name()))) + "\n");
    }
    std::vector<package::Fault> faults;
    // Catalogue faults and the walk fault are only counted here; the details are left to verify.
    reader.check_catalogue(faults);
    if (!w.fault.ok()) faults.push_back(w.fault);
    if (!faults.empty()) {
        out("Das Paket ist beschädigt (" + std::to_string(faults.size()) +
            " Fehler); Einzelheiten mit: korvelt-tool package verify\n");
        return 1;
    }
    return 0;
}

int cmd_verify(const Args& args) {
    std::string folder_arg, cert_arg;
    // Accepts one folder and --cert at most once; any other argument is a usage error.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--cert") {
            if (i + 1 >= args.size() || !cert_arg.empty()) return usage("verify");
            cert_arg = args[++i];
        } else if (folder_arg.empty() && args[i].rfind("--", 0) != 0) {
            folder_arg = args[i];
        } else {
            return usage("verify");
        }
    }
    if (folder_arg.empty()) return usage("verify");
    auto sys = platform::make_host_system();
    std::string folder;
    if (!to_system(folder_arg, folder)) return exit_code::usage;
    folder = as_folder(folder);
    std::string maker;
    if (!cert_arg.empty()) {
        if (!read_named_file(*sys, "--cert", cert_arg, maker)) return exit_code::faults;
        // The certificate is checked before anything on the medium is examined.
        if (!platform::certificate_readable(maker)) {
            err("korvelt-tool: --cert " + cert_arg + " ist kein Zertifikat\n");
            return exit_code::faults;
        }
    }

    // The medium against its checksum file first: that is what the
    // installation checks before anything else.
    std::vector<std::string> faults;
    std::vector<package::MediumFault> medium;
    const package::SealState sealed = package::check_seal(*sys, folder, medium, true);
    for (const auto& f : medium) faults.push_back(medium_fault_line(f));
    // The maker's signature of the checksum file, as a setup that carries
    // the maker's certificate checks it first.
    bool signature_fault = false;
    // signature_line is told whether a maker certificate was given. A faulty signature goes to the
    // front of the fault list, while any other non-empty line is printed at once as information.
    const std::string signature =
        signature_line(package::check_seal_signature(*sys, folder, maker), !maker.empty(), signature_fault);
    if (signature_fault)
        faults.insert(faults.begin(), signature);
    else if (!signature.empty())
        out(signature + "\n");
    // A missing checksum file is only a note. When the seal is sound, every file on the medium
    // that the seal does not list becomes a fault.
    if (sealed == package::SealState::absent) {
        out("Keine Prüfsummendatei " + std::string(package::seal_file) +
            ": die Installation prüft das Medium nicht (korvelt-tool package seal ORDNER)\n");
    } else if (sealed == package::SealState::sound) {
        for (const auto& name : package::unsealed_files(*sys, folder))
            faults.push_back(shown_message(name) + ": liegt auf dem Medium, fehlt aber in " + std::string(package::seal_file) +
                             " (nach dem Kopieren: korvelt-tool package seal ORDNER)");
    }

    package::PackageReader reader(*sys);
    // If the package cannot be opened, open_package has already printed why. The faults gathered
    // so far follow, and the result is 1.
    if (!open_package(folder, reader)) {
        for (const auto& f : faults) out(f + "\n");
        return 1;
    }

    std::vector<package::Fault> cat_faults;
    reader.check_catalogue(cat_faults);
    for (const auto& f : cat_faults) faults.push_back(fault_line(f));
    const auto& cat = reader.catalogue();
    // count == 0 is tested first so that entries[0] is only read when it exists.
    if (cat.count == 0 || cat.entries[0].name_length == 0 || !package::is_catalogue_target(cat.entries[0].name()))
        faults.push_back("Eintrag 1 liefert nicht den Textkatalog \\WKORVELTD\\TDB\\text.txt; die Installation "
                         "bricht nach der Ordnerprüfung ab");
    const Walk w = walk(reader);
    if (!w.fault.ok()) {
        faults.push_back(fault_line(w.fault));
        // With 10 entries and a fault in entry 4, walked is 3 and the extra line names entry 4. A
        // fault in the last entry adds no extra line.
        if (w.walked + 1 < reader.entry_count())
            faults.push_back("die Stücke nach Eintrag " + std::to_string(w.walked + 1) + " lassen sich nicht mehr zuordnen");
    }
    for (const auto& f : faults) out(f + "\n");
    if (!faults.empty()) {
        out(std::to_string(faults.size()) + " Fehler; die Installation aus diesem Paket bricht ab\n");
        return 1;
    }
    // Totals are printed only when there is no fault, summed over every entry's data.
    std::uint64_t bytes = 0, chunks = 0;
    for (const auto& d : w.data) {
        bytes += d.bytes;
        chunks += d.chunks;
    }
    out("Paket in Ordnung: " + std::to_string(reader.entry_count()) + " Einträge, " + std::to_string(bytes) +
        " Bytes in " + std::to_string(chunks) + " Stücken\n");
    if (sealed == package::SealState::sound)
        out("Medium stimmt mit " + std::string(package::seal_file) + " überein\n");
    // Bytes in the data file after the last chunk are reported as a note, not as a fault.
    if (reader.data_size() > reader.data_position())
        out(std::to_string(reader.data_size() - reader.data_position()) +
            " Bytes nach dem letzten Stück werden nicht gelesen\n");
    return 0;
}

}  // namespace

// Serves as the help table for this area: its name, a summary, each subcommand's arguments,
// description and parameters, and closing notes. usage, answer_help and unknown_option all read
// it.
const AreaHelp package_help = {
    "package",
    "das Installationspaket und die Prüfsummendatei eines Mediums bauen und prüfen",
    {
        {"build", "AUSGABEORDNER MANIFEST",
         "Baut das Paket (d_vaskD.000, d_vaskD.dat) nach dem Manifest und versiegelt den Ordner.",
         {{"AUSGABEORDNER", "wohin das Paket kommt (wird angelegt, wenn er fehlt)"},
          {"MANIFEST", "eine Zeile je Eintrag: QUELLDATEI | ZIELNAME (UTF-8; '#' beginnt einen Kommentar)"}}},
        {"list", "ORDNER", "Listet die Einträge des Pakets im Ordner.", {{"ORDNER", "der Ordner mit dem Paket"}}},
        {"seal", "ORDNER [--cert ZERTIFIKAT --key SCHLÜSSEL | --pkcs12 DATEI]",
         "Schreibt die Prüfsummendatei d_vaskD.sha256 über das, was jetzt im Ordner liegt, und mit dem Schlüssel des "
         "Herstellers ihre Signatur d_vaskD.sha256.p7s.",
         {{"ORDNER", "das Medium"},
          {"--cert ZERTIFIKAT", "das Zertifikat des Herstellers (PEM oder DER)"},
          {"--key SCHLÜSSEL", "sein privater Schlüssel (PEM oder DER; Kennwort nur aus KORVELT_SIGN_PASSWORD)"},
          {"--pkcs12 DATEI", "statt beider: eine PKCS#12-Datei (Kennwort nur aus KORVELT_SIGN_PASSWORD)"}}},
        {"verify", "ORDNER [--cert ZERTIFIKAT]",
         "Prüft die Signatur, das Medium gegen d_vaskD.sha256 und das Paket wie die Installation (Rückgabewert 1 "
         "bei einem Fehler).",
         {{"ORDNER", "das Medium"},
          {"--cert ZERTIFIKAT", "die Signatur muss vom Schlüssel dieses Herstellerzertifikats stammen"}}},
    },
    "MANIFEST: eine Zeile je Eintrag, \"QUELLDATEI | ZIELNAME\" (UTF-8; '#' beginnt einen Kommentar).\n"
    "  Der Zielname ist ein Pfad auf dem Ziellaufwerk, z.B. \\WKORVELTD\\KORVELT.EXE.\n"
    "  Eintrag 1 muss der übersetzte Textkatalog nach \\WKORVELTD\\TDB\\text.txt sein.\n"
    "  Eine Zeile \"|\" ergibt einen leeren Eintrag, den die Installation übergeht.\n"
    "  Relative Quellen gelten vom Ordner des Manifests aus.\n"
    "build und seal schreiben die Prüfsummendatei d_vaskD.sha256 (SHA-256, Zeilen wie sha256sum) über\n"
    "  das Paket, die vier Handbücher und den Beispiel-Sicherungssatz, soweit sie im Ordner liegen.\n"
    "  Nach dem Kopieren der Handbücher und des Sicherungssatzes: korvelt-tool package seal ORDNER.\n"
    "  Die Installation prüft ein Medium mit dieser Datei, bevor sie etwas schreibt.\n"
    "seal mit dem Schlüssel des Herstellers schreibt dazu d_vaskD.sha256.p7s (CMS, SHA-256); eine Installation,\n"
    "  die das Herstellerzertifikat trägt, nimmt nur ein Medium mit dieser Signatur (Schritt 10).\n",
};

int cmd_package(const Args& args) {
    start_command();
    // Help requests and unknown options are handled before dispatch. Each returns a non-negative
    // exit code when it has answered, and -1 otherwise lets the subcommand run.
    if (const int help = answer_help(package_help, args); help >= 0) return help;
    if (const int wrong = unknown_option(package_help, args); wrong >= 0) return wrong;
    if (args[0] == "build") return cmd_build(args);
    if (args[0] == "list") return cmd_list(args);
    if (args[0] == "seal") return cmd_seal(args);
    if (args[0] == "verify") return cmd_verify(args);
    err("korvelt-tool package: unbekannter Befehl '" + args[0] + "'\n");
    return usage();
}

}  // namespace tools
