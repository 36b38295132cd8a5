// Reading a backup set: its catalogue, a complete check of every block, and
// the rebuild of the saved files. The check holds every catalogue field
// against what the set itself shows (the known file table, the header
// records, the data file's length, the packing rules); a set with any fault
// is refused as a whole before the first file is written, so what verify
// calls damaged is never unpacked or restored.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup_set.h"
#include "base/records/backup_catalogue.h"
#include "platform/system.h"

namespace backup {

struct SetPaths {
    std::string data;       // "...\SEMnnnnn.001"
    std::string catalogue;  // "...\SEMnnnnn.W01"
};
// The files of set `number` in `folder` (no trailing backslash needed).
SetPaths set_paths(std::string_view folder, std::int32_t number);
// From the path of either file of a set: a path ending in ".W01" names the
// catalogue, any other the data file; the other file has the same stem.
SetPaths set_paths(std::string_view set_path);

// A catalogue path the rebuild may write to: a plain file name directly in
// "\WKORVELTD\SEM\" (any case), no further folder, no "..", no drive, no
// character Windows refuses in names, no device name such as CON or NUL.
bool safe_catalogue_path(std::string_view path);

enum class FaultKind {
    catalogue_size,      // the catalogue file is not 2408 bytes long
    file_count,          // n above 50, or 0
    records_per_percent, // 0
    path_length,         // length byte above 40
    unsafe_path,
    header_flag,         // neither 0 nor 1
    record_size,         // 0 or above 16379
    data_short,          // the data file is shorter than the block counts say
    data_extra,          // bytes after the last block the catalogue owns
    count_too_large,
    length_past_block,
    length_too_large,
    record_past_block,
    reserved,            // a reserved byte, or an entry after the n-th, is not 0
    unknown_file,        // a name outside the known file table, twice, or out of its order
    stored_length,       // a stored length the packing never writes (below 3, trailing zero, header not 14)
    block_packing,       // an empty block, or a block closed while the next record still fitted
};

// Every fault makes the set damaged: a catalogue that contradicts its own
// set cannot be trusted for the fields that nothing can cross-check either.
struct SetFault {
    FaultKind kind;
    std::size_t entry = 0;    // catalogue entry, from 1; 0 for the set as a whole
    std::uint32_t block = 0;  // block of that entry, from 1; 0 when none
    std::string message;      // German, code page 1252
};

enum class ReadOutcome { ok, io_error, damaged };

struct ReadResult {
    ReadOutcome outcome = ReadOutcome::ok;
    platform::Result io = platform::code::ok;  // code of the failed file operation (io_error)
    std::size_t entry = 0;                     // entry being worked on, from 1; 0 when none
    std::string message;                       // German, code page 1252; empty when ok
    bool ok() const { return outcome == ReadOutcome::ok; }
};

// What the rebuild reports while it works; every call is made after the
// step it names has succeeded. Indexes are catalogue entries from 1.
class UnpackObserver {
public:
    virtual ~UnpackObserver() = default;
    // The file of the entry has just been created, empty.
    virtual void begin_file(std::size_t /*index*/, const base::TBackupCatalogueEntry& /*entry*/) {}
    // Record `number` (from 0 in its file) has been written; `bytes` is the
    // whole record of entry.record_size bytes, valid during the call only.
    virtual void record_written(std::size_t /*index*/, std::uint32_t /*number*/, std::span<const std::uint8_t> /*bytes*/) {}
    // The file is complete and closed.
    virtual void end_file(std::size_t /*index*/, const base::TBackupCatalogueEntry& /*entry*/, std::uint32_t /*records*/) {}
    // Where the file of the entry is written; `path` is the target root +
    // the catalogue's path. A caller may write a file under another name
    // first and put it in place once the whole set is complete.
    virtual std::string target_path(std::size_t /*index*/, const base::TBackupCatalogueEntry& /*entry*/, std::string path) {
        return path;
    }
};

class SetReader {
public:
    explicit SetReader(platform::System& sys);
    ~SetReader();
    SetReader(const SetReader&) = delete;
    SetReader& operator=(const SetReader&) = delete;

    // Opens the data file (records of 16384 bytes) and reads the catalogue.
    // A file that cannot be opened or read gives io_error; a catalogue
    // shorter than 2408 bytes gives damaged.
    ReadResult open(const SetPaths& paths);
    void close();

    const base::TBackupCatalogue& catalogue() const { return catalogue_; }
    // The catalogue's value, or 1 when it holds 0, so a progress display never divides by 0.
    std::uint16_t records_per_percent() const;

    // Checks the catalogue and every block, reading the data file once, and
    // lists every fault found in reading order. Fills the record counts below.
    // The result is io_error only when a file operation failed; the set's
    // judgement is verdict() afterwards.
    ReadResult check(std::vector<SetFault>& faults);
    // The one judgement of the set after check(): ok, or damaged with the
    // first fault's message. verify, list, unpack, inspect and the restore
    // all go by it.
    const ReadResult& verdict() const { return verdict_; }
    // Records per catalogue entry (index 0 is entry 1), known after check().
    const std::vector<std::uint32_t>& entry_records() const { return entry_records_; }
    std::uint64_t total_records() const;

    // Checks the set (unless check() has just done so), then writes every
    // file of the catalogue at target_root + its path ("D:" or a folder
    // standing for a drive root), replacing a file of that name, one record
    // per write. A refused set writes nothing. The folder must exist.
    ReadResult unpack(std::string_view target_root, UnpackObserver* observer = nullptr);
    // Each rebuilt file is forced to the medium before it is closed, so a
    // rename that commits the set afterwards never outruns its data.
    void set_flush_files(bool on) { flush_files_ = on; }
    // Called after every block that check() reads: a caller keeps its
    // windows alive there while a large set is read through.
    void set_read_progress(std::function<void()> progress) { read_progress_ = std::move(progress); }
    // Records of a file are gathered into writes of up to this many bytes
    // (at least one record each); 0, the default, writes one record a call.
    void set_gather_bytes(std::size_t bytes) { gather_bytes_ = bytes; }

private:
    ReadResult read_block(std::uint64_t index, std::uint8_t* block);
    ReadResult unpack_entry(std::size_t index, const std::string& target, std::uint64_t first_block,
                            UnpackObserver* observer, std::vector<std::uint8_t>& buffer);

    platform::System& sys_;
    platform::FileHandle data_;
    std::array<std::uint8_t, base::TBackupCatalogue::size> raw_catalogue_{};
    std::uint64_t catalogue_bytes_ = 0;
    base::TBackupCatalogue catalogue_;
    std::uint64_t data_bytes_ = 0;
    std::vector<std::uint32_t> entry_records_;
    // The outcome of the last complete check, kept so that unpack() after
    // check() reads the set only once more.
    bool checked_ = false;
    ReadResult verdict_;
    bool flush_files_ = false;
    std::size_t gather_bytes_ = 0;
    std::function<void()> read_progress_;
};

}  // namespace backup
