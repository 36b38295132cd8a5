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

namespace tools {
namespace {

int usage() {
    std::fputs(
        "Aufruf: korvelt-tool catalogue build QUELLE AUSGABE\n"
        "        korvelt-tool catalogue dump DATEI\n",
        stderr);
    return 2;
}

bool read_whole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int build(const std::string& source_path, const std::string& out_path) {
    std::string source;
    if (!read_whole(source_path, source)) {
        std::fprintf(stderr, "korvelt-tool: Quelle '%s' lässt sich nicht lesen\n", source_path.c_str());
        return 1;
    }
    const auto result = common::compile_catalogue_source(source);
    if (!result.ok()) {
        for (const auto& f : result.faults) {
            std::fprintf(stderr, "%s: %s\n", source_path.c_str(), common::describe(f).c_str());
        }
        std::fprintf(stderr, "korvelt-tool: %zu Fehler; '%s' wurde nicht geschrieben\n", result.faults.size(),
                     out_path.c_str());
        return 1;
    }
    // Written beside the target and renamed over it, so that a failed build
    // never leaves half a catalogue behind.
    const std::string temp = out_path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        const std::string image = common::catalogue_image(result.records);
        out.write(image.data(), static_cast<std::streamsize>(image.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            std::fprintf(stderr, "korvelt-tool: '%s' lässt sich nicht schreiben\n", out_path.c_str());
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, out_path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        std::fprintf(stderr, "korvelt-tool: '%s' lässt sich nicht anlegen\n", out_path.c_str());
        return 1;
    }
    std::printf("%zu Texte nach '%s' geschrieben\n", result.records.size(), out_path.c_str());
    return 0;
}

int dump(const std::string& path) {
    std::string image;
    if (!read_whole(path, image)) {
        std::fprintf(stderr, "korvelt-tool: '%s' lässt sich nicht lesen\n", path.c_str());
        return 1;
    }
    std::vector<common::CatalogueFault> faults;
    const std::string text = common::dump_catalogue(image, faults);
    std::fwrite(text.data(), 1, text.size(), stdout);
    for (const auto& f : faults) std::fprintf(stderr, "%s: %s\n", path.c_str(), common::describe(f).c_str());
    return faults.empty() ? 0 : 1;
}

}  // namespace

int cmd_catalogue(const Args& args) {
    if (args.size() == 3 && args[0] == "build") return build(args[1], args[2]);
    if (args.size() == 2 && args[0] == "dump") return dump(args[1]);
    return usage();
}

}  // namespace tools
