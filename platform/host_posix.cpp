// On Linux a command-line tool sees the host file system as drive Z:.
#ifndef _WIN32

#include <unistd.h>

#include <memory>
#include <string>

#include "base/cp1252.h"
#include "platform/host.h"
#include "platform/posix/posix_system.h"

namespace platform {

bool host_path(const std::string& native_path, std::string& system_path) {
    system_path.clear();
    std::string path = native_path;
    if (path.empty() || path[0] != '/') {
        char buf[4096];
        if (!::getcwd(buf, sizeof buf)) return false;
        std::string cwd = buf;
        path = path.empty() ? cwd : (cwd == "/" ? "" : cwd) + "/" + path;
    }
    // A backslash inside a host name would read as a separator.
    if (path.find('\\') != std::string::npos) return false;
    std::string cp;
    if (!base::utf8_to_cp1252(path, cp)) return false;
    for (char& c : cp)
        if (c == '/') c = '\\';
    system_path = "Z:" + cp;
    return true;
}

std::unique_ptr<System> make_host_system() {
    posix::PosixConfig config;
    config.drives['Z'] = "/";
    config.throw_on_exit = false;
    if (!host_path(".", config.current_directory)) config.current_directory = "Z:\\";
    return std::make_unique<posix::PosixSystem>(std::move(config));
}

}  // namespace platform

#endif
