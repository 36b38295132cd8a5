// The people-written form of the text catalogue and its compiled form.
//
// Source: UTF-8 lines "G NUMBER TEXT" (see assets/catalogue/README.md).
// Compiled: 94-byte records, the groups as contiguous blocks E F H I K T U,
// inside a group in the order of the source.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/records/text_record.h"

namespace common {

// The seven groups of a catalogue, in the order of their blocks.
inline constexpr std::string_view catalogue_groups_order = "EFHIKTU";
// Entries the program's index holds; a larger catalogue is refused at load.
inline constexpr std::size_t catalogue_capacity = 5000;

struct CatalogueFault {
    int line = 0;         // 1-based source line (0: the file as a whole)
    std::string message;  // German, UTF-8
};

struct CatalogueBuild {
    std::vector<base::TTextRecord> records;  // in file order
    std::vector<CatalogueFault> faults;      // empty when the source is sound
    bool ok() const { return faults.empty(); }
};

// Parses and checks a whole source; every fault is collected, none stops the
// check early, so one run shows the author everything to fix.
CatalogueBuild compile_catalogue_source(std::string_view utf8_source);

// The file image of the records (records.size() * 94 bytes).
std::string catalogue_image(const std::vector<base::TTextRecord>& records);

// A compiled catalogue back as source lines (UTF-8), in file order. Faults of
// the image (a partial record at the end, a length byte above 90, an unknown
// group letter, a block out of order, control characters) are listed in
// `faults`; the text is printed as far as it can be read.
std::string dump_catalogue(std::string_view image, std::vector<CatalogueFault>& faults);

// "Zeile 12: ..." or the bare message for faults of the whole file.
std::string describe(const CatalogueFault& fault);

}  // namespace common
