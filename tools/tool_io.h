// Helpers the korvelt-tool areas that work on files through the platform
// layer share: console output, path conversion and folder creation.
#pragma once

#include <string>

#include "platform/system.h"

namespace tools {

// Texts given here are UTF-8; paths, names and messages from the library are code page 1252.
void out(const std::string& utf8);
void err(const std::string& utf8);
std::string u8(const std::string& cp1252);

// A host path as the library takes it; says why on stderr when it cannot.
bool to_system(const std::string& host, std::string& path);

// Creates every missing folder of `path` (drive-qualified, no trailing backslash).
platform::Result make_folders(platform::System& sys, const std::string& path);

}  // namespace tools
