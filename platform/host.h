// The machine a command-line tool runs on, seen through the same interface
// as the program's: natively a simulated Windows drive that maps onto the
// host file system, on Windows the real system.
#pragma once

#include <memory>
#include <string>

#include "platform/system.h"

namespace platform {

std::unique_ptr<System> make_host_system();
// A path as the user typed it on the command line (host form, UTF-8 on
// Linux) -> a path the returned System understands (code page 1252). False
// when the path has characters outside code page 1252.
bool host_path(const std::string& native_path, std::string& system_path);

}  // namespace platform
