// korvelt-tool sample: a data folder with realistic participant data.
#include <cstdio>
#include <string>

#include "data/sample.h"
#include "platform/host.h"
#include "tools/commands.h"

namespace tools {

namespace {

int usage() {
    std::fputs("Aufruf: korvelt-tool sample ZIELORDNER --participants N [--version 3.51|3.52] [--seed S]\n", stderr);
    return 2;
}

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

int cmd_sample(const Args& args) {
    std::string folder;
    data::SampleOptions options;
    bool have_count = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        long long v = 0;
        if (a == "--participants" && has_value) {
            if (!parse_number(args[++i], 2'000'000, v)) {
                std::fprintf(stderr, "korvelt-tool sample: ungültige Teilnehmerzahl '%s' (0 bis 2000000)\n",
                             args[i].c_str());
                return 2;
            }
            options.participants = v;
            have_count = true;
        } else if (a == "--version" && has_value) {
            options.version = args[++i];
            if (options.version != "3.51" && options.version != "3.52") {
                std::fprintf(stderr, "korvelt-tool sample: Version '%s' wird nicht erzeugt (3.51 oder 3.52)\n",
                             options.version.c_str());
                return 2;
            }
        } else if (a == "--seed" && has_value) {
            if (!parse_number(args[++i], 999'999'999'999'999'999LL, v)) {
                std::fprintf(stderr, "korvelt-tool sample: ungültiger Startwert '%s'\n", args[i].c_str());
                return 2;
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
    if (!platform::host_path(folder, system_folder)) {
        std::fprintf(stderr, "korvelt-tool sample: der Pfad '%s' lässt sich nicht darstellen\n", folder.c_str());
        return 2;
    }
    auto system = platform::make_host_system();
    // Every missing level of the folder; existing ones answer with a code that does not matter.
    for (std::size_t at = system_folder.find('\\', 3); at != std::string::npos; at = system_folder.find('\\', at + 1)) {
        system->create_directory(system_folder.substr(0, at));
    }
    system->create_directory(system_folder);
    if (system->set_current_directory(system_folder) != platform::code::ok) {
        std::fprintf(stderr, "korvelt-tool sample: der Ordner '%s' lässt sich nicht anlegen\n", folder.c_str());
        return 1;
    }
    std::string error;
    if (!data::write_sample(*system, "", options, error)) {
        std::fprintf(stderr, "korvelt-tool sample: %s\n", error.c_str());
        return 1;
    }
    std::printf("Beispieldaten der Version %s mit %lld Teilnehmern in %s geschrieben (Startwert %llu)\n",
                options.version.c_str(), static_cast<long long>(options.participants), folder.c_str(),
                static_cast<unsigned long long>(options.seed));
    return 0;
}

}  // namespace tools
