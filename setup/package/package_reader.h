// Reading the distribution package: the catalogue "d_vaskD.000" and the
// chunked contents "d_vaskD.dat". No window code, so the extraction, the
// tool and the fuzz target share it. Every rule of the format is checked
// where the reader meets it; a fault names the step, the result code and
// the entry, and the reader never steps outside its chunk buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/records/package_catalogue.h"
#include "platform/system.h"

namespace package {

inline constexpr std::string_view catalogue_file = "d_vaskD.000";
inline constexpr std::string_view data_file = "d_vaskD.dat";
// The chunk buffer; no chunk is longer.
inline constexpr std::uint32_t max_chunk = 16384;

// Steps of the extraction, as its message shows them. 1, 2, 3 and 6 are the
// original ones; the others name the faults of a damaged package or medium.
namespace step {
inline constexpr std::uint16_t none = 0;
inline constexpr std::uint16_t open_data = 1;          // opening d_vaskD.dat
inline constexpr std::uint16_t open_catalogue = 2;     // opening d_vaskD.000
inline constexpr std::uint16_t read_catalogue = 3;     // reading its 1891 bytes
inline constexpr std::uint16_t damaged_catalogue = 4;  // N above 30, or an entry's L above 60
inline constexpr std::uint16_t unsafe_name = 5;        // a name that is no path on the target drive
inline constexpr std::uint16_t create_target = 6;      // creating a target file
inline constexpr std::uint16_t read_chunk = 7;         // the data file ends early or cannot be read
inline constexpr std::uint16_t chunk_too_long = 8;     // a chunk length above 16384
inline constexpr std::uint16_t write_chunk = 9;        // a chunk not written whole
inline constexpr std::uint16_t damaged_medium = 10;    // a file of the medium does not match its checksum
inline constexpr std::uint16_t make_folder = 12;       // a folder of the program's tree missing and not made
// 11 (a document or the sample set not copied) and 13 (a target not
// replaced) are no longer shown: the first are passed over, a target that
// cannot be replaced is step 6. Their numbers stay unused.
}  // namespace step

// Result codes of faults in the package's own bytes (no system call failed).
inline constexpr platform::Result invalid_data = 13;  // ERROR_INVALID_DATA

struct Fault {
    std::uint16_t step = step::none;
    platform::Result code = platform::code::ok;
    std::size_t entry = 0;    // catalogue entry, from 1; 0 for the package as a whole
    std::uint32_t chunk = 0;  // chunk of that entry, from 1; 0 when none
    std::string message;      // German, code page 1252; empty when ok
    bool ok() const { return step == step::none; }
};

// A name the extraction may write: a path on the target drive, with or
// without a leading backslash. Refused: empty, a drive letter or any colon,
// a UNC or device prefix ("\\"), "/", a ".." component, characters Windows
// forbids in names (control characters, < > " | ? *), a component ending in
// a dot or a blank (Windows would write another name), a device name (CON,
// NUL, COM1, ...) as a component, and a trailing backslash.
bool safe_entry_name(std::string_view name);
// The name of entry 1 of a correct package: the text catalogue
// "\WKORVELTD\TDB\text.txt" (leading backslash optional, any case).
bool is_catalogue_target(std::string_view name);

// What the catalogue's checks and a walk over the data find for one entry.
struct EntryData {
    std::uint64_t bytes = 0;  // content bytes of its chunks
    std::uint32_t chunks = 0; // chunks read or read past
};

class PackageReader {
public:
    explicit PackageReader(platform::System& sys);
    ~PackageReader();
    PackageReader(const PackageReader&) = delete;
    PackageReader& operator=(const PackageReader&) = delete;

    // Steps 1 to 3: opens `folder` + d_vaskD.dat (records of 1 byte) and
    // `folder` + d_vaskD.000 (records of 1891 bytes) read-only and reads the
    // catalogue. `folder` is empty or ends with a backslash. The catalogue
    // file is closed again; the data file stays open until close().
    Fault open(std::string_view folder);
    void close();
    bool is_open() const { return data_.valid(); }

    const base::TPackageCatalogue& catalogue() const { return catalogue_; }
    // Entries 1..N that are read, never more than 30.
    std::size_t entry_count() const;

    // Steps 4 and 5 for the whole catalogue: N, then every entry's L and
    // name in order. The first fault, or ok.
    Fault check_catalogue() const;
    // The same, every fault.
    void check_catalogue(std::vector<Fault>& faults) const;

    // Steps 7 to 9 for entry k (from 1; entries with L > 0 in catalogue
    // order, each once, after check_catalogue): its C chunks, each written
    // whole to `target` when it is valid, read past otherwise. A length
    // above 16384 or a data file that ends inside the chunks is found before
    // any byte of that chunk is written.
    Fault copy_entry(std::size_t k, platform::FileHandle target, EntryData* data = nullptr);

    // Bytes of the data file, and the bytes after the chunks read so far.
    std::uint64_t data_size() const { return data_size_; }
    std::uint64_t data_position() const { return position_; }

private:
    Fault fault(std::uint16_t step, platform::Result code, std::size_t entry, std::uint32_t chunk,
                std::string message) const;
    // Makes `need` unread bytes of the data file available in the read-ahead.
    platform::Result fill(std::size_t need);

    platform::System& sys_;
    platform::FileHandle data_;
    std::uint64_t data_size_ = 0;
    std::uint64_t position_ = 0;  // of the next chunk in the data file
    base::TPackageCatalogue catalogue_;
    // The data file is read and the targets written in pieces of several
    // chunks: the format's 16384-byte chunks alone would make the extraction
    // far slower than a copy. Both buffers keep their size whatever the package.
    std::vector<std::uint8_t> ahead_;
    std::size_t ahead_pos_ = 0, ahead_len_ = 0;
    std::vector<std::uint8_t> pending_;
    std::size_t pending_len_ = 0;
};

}  // namespace package
