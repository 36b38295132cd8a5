// What every korvelt-tool area shares: console output that never shows a
// raw control byte, the paths the user gave (shown back as typed), and
// folder creation through the platform layer.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace tools {

// `utf8` fit for a terminal or a log: control characters (C0, DEL, C1) and
// bytes that are no UTF-8 become \xNN (two upper-case hex digits of the
// byte or of the control character). Line feeds stay only with
// `keep_line_feeds` (the tool's own line ends). Everything the tool prints
// passes through here.
std::string printable(std::string_view utf8, bool keep_line_feeds = false);

// Writes UTF-8 to standard output or standard error as it is. A Windows
// console gets the text through WriteConsoleW, so every umlaut reads right
// whatever its code page; a file or a pipe gets the UTF-8 bytes.
void write_stream(std::FILE* stream, std::string_view utf8);

// Standard output and standard error, through printable() with line feeds
// kept; a progress line on the terminal is taken away first.
void out(std::string_view utf8);
void err(std::string_view utf8);
// Code page 1252 (names and messages of the library) as printable UTF-8.
std::string u8(std::string_view cp1252);

// Paths. Natively the tool sees the host file system as drive Z: of a
// simulated machine; the user still reads every path as they typed it
// ("/tmp/kunde", "kunde/SEM00000.W01"), on Windows as the Windows path.

// Forgets the paths of an earlier command (each area's entry calls it).
void start_command();
// A path as the user typed it -> the path the library takes (code page 1252),
// remembered for showing it back. Says why on stderr when it cannot.
bool to_system(const std::string& typed, std::string& path);
// A path of the library (code page 1252) as the user would write it: below
// a path they gave in their spelling, any other host path natively in host
// form. Printable UTF-8.
std::string shown(std::string_view system_path);
// A message of the library (code page 1252) with every path in it shown().
std::string shown_message(std::string_view cp1252);
// The simulated machine's form of the paths is added in brackets to every
// path shown (korvelt-tool --verbose).
void set_verbose(bool on);

// Creates every missing folder of `path` (no trailing backslash).
platform::Result make_folders(platform::System& sys, const std::string& path);

}  // namespace tools
