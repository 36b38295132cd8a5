// What a conversion of 3.51 data will lose, found before it runs: the old
// index files list every participant the data file should hold. A record
// they list that the data file no longer has (cut off, or deleted) is lost;
// a listed record without name and number (zeroed) is blank. The
// conversion itself is not touched: it converts what it reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace data {

struct AuditedParticipant {
    std::int32_t record = 0;  // record number in the old tlndat.dat
    std::string number;       // participant number (index 2 key), code page 1252; empty when unknown
    std::string name;         // name (index 1 key), code page 1252; empty when unknown
};

struct ConversionAudit {
    bool indexes_read = false;  // all four old index files could be read
    std::string index_problem;  // German, UTF-8: why a comparison was not possible
    std::int64_t listed = 0;    // participants the old indexes list
    std::vector<AuditedParticipant> lost;   // listed, not in the data file
    std::vector<AuditedParticipant> blank;  // in the data file without name and number
    bool partial_record = false;            // a torn record at the end of the data file
    bool loses() const { return !lost.empty() || !blank.empty() || partial_record || !indexes_read; }
};

// Reads stamm.dat's neighbours tlndat.dat (3.51 layout) and tlndat.ix1 to
// tlndat.ix4 in `folder` (empty: the current directory).
ConversionAudit audit_conversion(platform::System& system, std::string_view folder);

// Copies the files a conversion replaces (stamm.dat, tlndat.dat,
// tlndat.ix1 to tlndat.ix4) into the subfolder `keep` of `folder`, made when
// missing. Empty on success, else why not (German, UTF-8).
std::string keep_old_files(platform::System& system, std::string_view folder, std::string_view keep);

}  // namespace data
