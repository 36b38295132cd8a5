// Writing a distribution package from a list of entries: the maker's tool,
// the tests and the benchmark use it. Every rule of the format is checked
// before anything is written, and the two files appear together or not at
// all (written under temporary names, then renamed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system.h"

namespace package {

struct PackageSource {
    std::string source;  // path of the content on the system; unused for an empty name
    std::string target;  // the entry's name, code page 1252; empty: an entry that is passed over
};

struct BuildFault {
    std::size_t entry = 0;  // from 1; 0 for the package as a whole
    std::string message;    // German, code page 1252
};

struct BuildSummary {
    std::uint64_t bytes = 0;   // content bytes written
    std::uint32_t chunks = 0;  // chunks written
};

// The rules a package must keep: at most 30 entries, names of at most 60
// bytes that pass safe_entry_name (or empty), sources that can be opened,
// at most 65535 chunks of 16384 bytes per entry. Every fault, in entry order;
// `sizes` receives each source's size (0 for an empty name).
std::vector<BuildFault> check_sources(platform::System& sys, const std::vector<PackageSource>& entries,
                                      std::vector<std::uint64_t>& sizes);

// Checks, then writes `folder` + d_vaskD.000 and d_vaskD.dat (`folder` is
// empty or ends with a backslash). Chunks hold 16384 bytes, the last one of
// an entry the rest; an empty source gives C = 0. On any fault nothing is
// left behind and `faults` says why.
bool write_package(platform::System& sys, const std::string& folder, const std::vector<PackageSource>& entries,
                   std::vector<BuildFault>& faults, BuildSummary* summary = nullptr);

}  // namespace package
