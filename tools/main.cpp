// korvelt-tool: builds media (package, text catalogue, sample backup set)
// and lets support inspect and repair a customer's data.
#include <cstdio>
#include <string>
#include <vector>

#include "korvelt_version.h"
#include "tools/commands.h"
#include "tools/tool_io.h"
#include "tools/usage.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

// The areas: name, entry and usage. A new area is one more line here.
struct Area {
    const char* name;
    int (*run)(const tools::Args&);
    const tools::AreaHelp* help;
};
const Area areas[] = {
    {"catalogue", tools::cmd_catalogue, &tools::catalogue_help},
    {"sample", tools::cmd_sample, &tools::sample_help},
    {"data", tools::cmd_data, &tools::data_help},
    {"backup", tools::cmd_backup, &tools::backup_help},
    {"package", tools::cmd_package, &tools::package_help},
    {"inspect", tools::cmd_inspect, &tools::inspect_help},
};

std::string overview() {
    std::string s = "Aufruf: korvelt-tool [--verbose] BEREICH BEFEHL ...\n";
    for (const Area& a : areas) s += a.help ? tools::overview_lines(*a.help) : std::string("  korvelt-tool ") + a.name + " ...\n";
    s += "Zu einem Bereich oder Befehl: korvelt-tool BEREICH --help, korvelt-tool BEREICH BEFEHL --help\n"
         "Optionen:\n"
         "  --help, -h  zeigt diese Übersicht\n"
         "  --version   zeigt die Version des Programms\n"
         "  --verbose   nennt zu jedem Pfad auch seine Form im Programm (natives Linux: Laufwerk Z:)\n";
    return s + tools::exit_codes_text;
}

// Arguments as UTF-8 whatever the console's code page: on Windows the wide
// command line is the only faithful source.
std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    std::vector<std::string> out;
    int n = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide) return out;
    for (int i = 1; i < n; ++i) {
        int len = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string s(len > 0 ? static_cast<std::size_t>(len - 1) : 0, '\0');
        if (len > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, s.data(), len, nullptr, nullptr);
        out.push_back(std::move(s));
    }
    LocalFree(wide);
    return out;
#else
    return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args = arguments(argc, argv);
    while (!args.empty() && args[0] == "--verbose") {
        tools::set_verbose(true);
        args.erase(args.begin());
    }
    if (args.empty()) {
        tools::err(overview());
        return tools::exit_code::usage;
    }
    if (tools::is_help(args[0])) {
        tools::out(overview());
        return tools::exit_code::done;
    }
    if (args[0] == "--version") {
        tools::out("korvelt-tool " + std::string(base::program_version) + "\n");
        return tools::exit_code::done;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    for (const Area& a : areas)
        if (args[0] == a.name) return a.run(rest);
    tools::err("korvelt-tool: unbekannter Bereich '" + args[0] + "'\n" + overview());
    return tools::exit_code::usage;
}
