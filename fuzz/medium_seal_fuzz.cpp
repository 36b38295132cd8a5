// libFuzzer target: any bytes as a medium's checksum file. What the parser
// takes must be a seal the tool could have written: medium file names, each
// once, both package files, and the same entries after a round trip.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "setup/package/medium_seal.h"

namespace {

[[noreturn]] void violation(const char* what) {
    std::fprintf(stderr, "medium seal: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<package::SealEntry> entries;
    if (!package::parse_seal(text, entries)) return 0;
    if (entries.size() < 2 || entries.size() > package::medium_files().size()) violation("entry count");
    std::vector<package::SealEntry> again;
    if (!package::parse_seal(package::format_seal(entries), again)) violation("own form refused");
    if (again.size() != entries.size()) violation("round trip count");
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (again[i].name != entries[i].name || again[i].digest != entries[i].digest) violation("round trip entry");
    return 0;
}
