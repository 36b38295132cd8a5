// korvelt-tool catalogue: compiles the people-written text catalogue into the
// record file the program reads, and prints a compiled one back.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>

#include "common/catalogue_source.h"
#include "tools/commands.h"
#include "tools/tool_io.h"
#include "tools/usage.h"

namespace tools {
namespace {

// Returns the usage exit code for the catalogue area, or for one command when it is named.
int usage(const std::string& command = {}) { return wrong_usage(catalogue_help, command); }

// Paths here are the host's own: the catalogue commands work on files
// without the simulated machine, so a path is shown exactly as typed.
std::filesystem::path host_path(const std::string& typed) {
#ifdef _WIN32
    // On Windows the typed bytes are taken as UTF-8 through u8string, so non-ASCII names reach the
    // right file; elsewhere the narrow string is used as it is.
    return std::filesystem::path(std::u8string(typed.begin(), typed.end()));
#else
    return std::filesystem::path(typed);
#endif
}

// Reads the file in binary, unchanged; an empty file yields true and an empty string. A failed
// open or a bad stream yields false.
bool read_whole(const std::string& path, std::string& out) {
    std::ifstream in(host_path(path), std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int build(const std::string& source_path, const std::string& out_path) {
    std::string source;
    if (!read_whole(source_path, source)) {
        err("korvelt-tool: Quelle '" + source_path + "' lässt sich nicht lesen\n");
        return exit_code::faults;
    }
    const auto result = common::compile_catalogue_source(source);
    // Every fault in the source is reported and no output is opened, so an existing catalogue
    // stays as it was.
    if (!result.ok()) {
        for (const auto& f : result.faults) err(source_path + ": " + printable(common::describe(f)) + "\n");
        err("korvelt-tool: " + std::to_string(result.faults.size()) + " Fehler; '" + out_path +
            "' wurde nicht geschrieben\n");
        return exit_code::faults;
    }
    // Written beside the target and renamed over it, so that a failed build
    // never leaves half a catalogue behind.
    const std::filesystem::path target = host_path(out_path);
    // The temporary file is the target's name plus ".tmp", e.g. "text.txt.tmp", truncated if a run
    // left one behind.
    std::filesystem::path temp = target;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        const std::string image = common::catalogue_image(result.records);
        out.write(image.data(), static_cast<std::streamsize>(image.size()));
        // Closed before the check, so an error while flushing also counts as a failed write.
        out.close();
        if (!out) {
            std::error_code ec;
            // The error_code forms do not throw; whether the temporary file could be removed is
            // ignored.
            std::filesystem::remove(temp, ec);
            err("korvelt-tool: '" + out_path + "' lässt sich nicht schreiben\n");
            return exit_code::faults;
        }
    }
    std::error_code ec;
    // std::filesystem::rename replaces an existing target file, so the old catalogue is swapped in
    // one step.
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        err("korvelt-tool: '" + out_path + "' lässt sich nicht anlegen\n");
        return exit_code::faults;
    }
    out(std::to_string(result.records.size()) + " Texte nach '" + out_path + "' geschrieben\n");
    return exit_code::done;
}

int dump(const std::string& path) {
    std::string image;
    if (!read_whole(path, image)) {
        err("korvelt-tool: '" + path + "' lässt sich nicht lesen\n");
        return exit_code::faults;
    }
    std::vector<common::CatalogueFault> faults;
    // The text is printed even when faults are found; the faults go to standard error and set the
    // exit code.
    const std::string text = common::dump_catalogue(image, faults);
    out(text);
    for (const auto& f : faults) err(path + ": " + printable(common::describe(f)) + "\n");
    return faults.empty() ? exit_code::done : exit_code::faults;
}

}  // namespace

// The usage and help of the catalogue area, read by usage(), answer_help and unknown_option.
const AreaHelp catalogue_help = {
    "catalogue",
    "den Textkatalog übersetzen und ansehen",
    {
        {"build", "QUELLE AUSGABE", "Übersetzt die Quelle des Textkatalogs in die Datei, die das Programm liest.",
         {{"QUELLE", "die Quelle (UTF-8, eine Zeile je Text: Gruppe, Nummer, Text)"},
          {"AUSGABE", "der übersetzte Katalog; bei einem Fehler in der Quelle bleibt er, wie er war"}}},
        {"dump", "DATEI", "Gibt einen übersetzten Textkatalog wieder als Quelltext aus und nennt seine Fehler.",
         {{"DATEI", "der übersetzte Katalog (text.txt)"}}},
    },
};

int cmd_catalogue(const Args& args) {
    start_command();
    if (const int help = answer_help(catalogue_help, args); help >= 0) return help;
    // Unknown options are rejected before any command runs; then each command needs exactly its
    // argument count.
    if (const int wrong = unknown_option(catalogue_help, args); wrong >= 0) return wrong;
    if (args[0] == "build") return args.size() == 3 ? build(args[1], args[2]) : usage("build");
    if (args[0] == "dump") return args.size() == 2 ? dump(args[1]) : usage("dump");
    err("korvelt-tool catalogue: unbekannter Befehl '" + args[0] + "'\n");
    return usage();
}

}  // namespace tools
