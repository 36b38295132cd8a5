#ifdef _WIN32
// On Windows a tool works on the real machine.
#include "platform/host.h"

#include "base/cp1252.h"
#include "platform/win32/win32_system.h"

namespace platform {

std::unique_ptr<System> make_host_system() { return std::make_unique<win32::Win32System>(); }

bool host_path(const std::string& native_path, std::string& system_path) {
    return base::utf8_to_cp1252(native_path, system_path);
}

}  // namespace platform
#endif
