#include "tools/tool_io.h"

#include <cstdio>
#include <vector>

#include "base/cp1252.h"
#include "platform/host.h"

namespace tools {

namespace code = platform::code;

void out(const std::string& utf8) { std::fputs(utf8.c_str(), stdout); }
void err(const std::string& utf8) { std::fputs(utf8.c_str(), stderr); }
std::string u8(const std::string& cp1252) { return base::cp1252_to_utf8(cp1252); }

bool to_system(const std::string& host, std::string& path) {
    if (platform::host_path(host, path)) return true;
    err("korvelt-tool: Pfad '" + host + "' ist in Codepage 1252 nicht darstellbar\n");
    return false;
}

platform::Result make_folders(platform::System& sys, const std::string& path) {
    for (std::size_t at = path.find('\\', 3);; at = path.find('\\', at + 1)) {
        const std::string part = at == std::string::npos ? path : path.substr(0, at);
        std::vector<platform::DirEntry> found;
        if (sys.find_files(part, platform::attr::directory | platform::attr::hidden | platform::attr::system, found) !=
                code::ok ||
            found.empty()) {
            if (platform::Result r = sys.create_directory(part); r != code::ok) return r;
        }
        if (at == std::string::npos) return code::ok;
    }
}

}  // namespace tools
