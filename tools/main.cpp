// korvelt-tool: builds media (package, text catalogue, sample backup set)
// and lets support inspect and repair a customer's data.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/commands.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

int usage() {
    std::fputs(
        "Aufruf: korvelt-tool BEREICH BEFEHL ...\n"
        "  catalogue build SOURCE OUT | catalogue dump FILE\n"
        "  sample OUT_FOLDER --participants N [--version 3.51|3.52] [--seed S]\n"
        "  data convert FOLDER | data check FOLDER | data reindex FOLDER | data dump FILE\n"
        "  backup make DATA_FOLDER BACKUP_FOLDER [--number N | --counter SS_DAT]\n"
        "  backup list BACKUP_FOLDER | backup verify SET | backup unpack SET TARGET_ROOT\n"
        "  package build OUT_FOLDER MANIFEST | package list FOLDER | package seal FOLDER | package verify FOLDER\n"
        "  inspect ROOT [--medium FOLDER] [--json]\n",
        stderr);
    return 2;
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
    if (args.empty() || args[0] == "--help" || args[0] == "-h") return usage();
    const std::string area = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (area == "catalogue") return tools::cmd_catalogue(rest);
    if (area == "sample") return tools::cmd_sample(rest);
    if (area == "data") return tools::cmd_data(rest);
    if (area == "backup") return tools::cmd_backup(rest);
    if (area == "package") return tools::cmd_package(rest);
    if (area == "inspect") return tools::cmd_inspect(rest);
    std::fprintf(stderr, "korvelt-tool: unbekannter Bereich '%s'\n", area.c_str());
    return usage();
}
