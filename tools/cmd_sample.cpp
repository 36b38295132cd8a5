// korvelt-tool sample: a data folder with realistic participant data.
#include <cstdio>
#include <string>

#include "data/sample.h"
#include "platform/host.h"
#include "tools/commands.h"
#include "tools/tool_io.h"
#include "tools/usage.h"

namespace tools {

namespace {

int usage() { return wrong_usage(sample_help); }

bool parse_number(const std::string& text, long long max, long long& out) {
    if (text.empty() || text.size() > 19) return false;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > max) return false;
    }
    out = v;
    return true;
}

}  // namespace

const AreaHelp sample_help = {
    "sample",
    "einen Datenordner mit Beispieldaten anlegen",
    {
        {"", "ZIELORDNER --participants N [--version 3.51|3.52] [--seed S]",
         "Legt im Zielordner die Dateien eines Datenordners mit erfundenen, echt wirkenden Teilnehmern an.",
         {{"ZIELORDNER", "wohin die Dateien kommen (wird angelegt, wenn er fehlt)"},
          {"--participants N", "so viele Teilnehmer, 0 bis 2000000"},
          {"--version 3.51|3.52", "die Datenversion der Dateien; ohne die Angabe 3.51"},
          {"--seed S", "Startwert des Zufalls: gleicher Startwert, gleiche Daten"}}},
    },
};

int cmd_sample(const Args& args) {
    start_command();
    if (const int help = answer_help(sample_help, args); help >= 0) return help;
    if (const int wrong = unknown_option(sample_help, args); wrong >= 0) return wrong;
    std::string folder;
    data::SampleOptions options;
    bool have_count = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        long long v = 0;
        if (a == "--participants" && has_value) {
            if (!parse_number(args[++i], 2'000'000, v)) {
                err("korvelt-tool sample: ungültige Teilnehmerzahl '" + args[i] + "' (0 bis 2000000)\n");
                return exit_code::usage;
            }
            options.participants = v;
            have_count = true;
        } else if (a == "--version" && has_value) {
            options.version = args[++i];
            if (options.version != "3.51" && options.version != "3.52") {
                err("korvelt-tool sample: Version '" + options.version + "' wird nicht erzeugt (3.51 oder 3.52)\n");
                return exit_code::usage;
            }
        } else if (a == "--seed" && has_value) {
            if (!parse_number(args[++i], 999'999'999'999'999'999LL, v)) {
                err("korvelt-tool sample: ungültiger Startwert '" + args[i] + "'\n");
                return exit_code::usage;
            }
            options.seed = static_cast<std::uint64_t>(v);
        } else if (!a.empty() && a[0] != '-' && folder.empty()) {
            folder = a;
        } else {
            return usage();
        }
    }
    if (folder.empty() || !have_count) return usage();

    std::string system_folder;
    if (!to_system(folder, system_folder)) return exit_code::usage;
    auto system = platform::make_host_system();
    // Every missing level of the folder; existing ones answer with a code that does not matter.
    for (std::size_t at = system_folder.find('\\', 3); at != std::string::npos; at = system_folder.find('\\', at + 1)) {
        system->create_directory(system_folder.substr(0, at));
    }
    system->create_directory(system_folder);
    if (system->set_current_directory(system_folder) != platform::code::ok) {
        err("korvelt-tool sample: der Ordner '" + folder + "' lässt sich nicht anlegen\n");
        return exit_code::faults;
    }
    std::string error;
    if (!data::write_sample(*system, "", options, error)) {
        err("korvelt-tool sample: " + shown_message(error) + "\n");
        return exit_code::faults;
    }
    out("Beispieldaten der Version " + options.version + " mit " + std::to_string(options.participants) +
        " Teilnehmern in " + folder + " geschrieben (Startwert " + std::to_string(options.seed) + ")\n");
    return exit_code::done;
}

}  // namespace tools
