// Backup sets: names, the files of a complete set, and the packing of a
// file's records into 16384-byte blocks and back. Everything here works on
// memory; backup_writer.h and backup_reader.h move it through platform::System.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/records/backup_catalogue.h"
#include "platform/system.h"

namespace backup {

inline constexpr std::string_view backup_folder = "\\WSICH-KORVELTD";
inline constexpr std::string_view backup_set_prefix = "SEM";
inline constexpr std::string_view data_folder = "\\WKORVELTD\\SEM\\";  // catalogue paths start with it
inline constexpr std::string_view counter_file = "\\WKORVELTD\\ss.dat";
inline constexpr std::int32_t max_set_number = 99999;

inline constexpr std::size_t block_size = 16384;
// A record at full size, its length field and the spare byte the block test
// always leaves must fit into an empty block.
inline constexpr std::size_t max_record_size = block_size - 2 - 2 - 1;
static_assert(max_record_size == 16379);
inline constexpr std::size_t header_record_length = 14;
inline constexpr std::size_t min_stored_length = 3;

// One block of a set's data file: the record count c (big-endian), c stored
// records (each a big-endian length L and L bytes), filler up to the end.
using TSetBlock = std::array<std::uint8_t, block_size>;

// "SEM" + the number in five digits (0..99999); empty for other numbers.
std::string set_name(std::int32_t number);
std::string data_file_name(std::int32_t number);       // set name + ".001"
std::string catalogue_file_name(std::int32_t number);  // set name + ".W01"

struct SetFileLayout {
    std::string_view name;
    std::uint16_t record_size;
    std::uint8_t header_flag;
    std::uint8_t required_flag;
};
inline constexpr std::size_t complete_set_files = 22;
extern const std::array<SetFileLayout, complete_set_files> complete_set;

// Bytes of the record kept in the set: 14 for the header record of a keyed
// file, otherwise the position of the last non-zero byte but at least 3.
// Never more than the record itself.
std::uint16_t stored_length(const std::uint8_t* record, std::size_t record_size, bool header_record);

// Packs the records of one file into blocks, in file order. Every finished
// block goes to `emit`; the filler after the last record is zeros.
class BlockPacker {
public:
    using Emit = std::function<platform::Result(const std::uint8_t* block)>;
    BlockPacker(std::size_t record_size, bool header_flag, Emit emit);

    // `record` holds record_size bytes. Stops at the first failing emit.
    platform::Result add(const std::uint8_t* record);
    // Emits the last block when it holds a record.
    platform::Result finish();

    std::uint32_t blocks() const { return blocks_; }
    std::uint32_t records() const { return records_; }

private:
    platform::Result emit_block();

    std::size_t record_size_;
    bool header_flag_;
    Emit emit_;
    TSetBlock block_{};
    std::size_t used_ = 2;
    std::uint16_t count_ = 0;
    std::uint32_t blocks_ = 0;
    std::uint32_t records_ = 0;
};

// Why a block cannot be unpacked. Each is a damaged set.
enum class BlockFault {
    none,
    count_too_large,    // c * 2 + 2 > 16384: not even the length fields fit
    length_past_block,  // a length field lies past the block's end
    length_too_large,   // L greater than the record size
    record_past_block,  // the stored bytes run past the block's end
};

struct BlockCheck {
    BlockFault fault = BlockFault::none;
    std::uint16_t count = 0;      // c as stored
    std::uint16_t record = 0;     // 0-based index of the faulty record in the block
    std::uint16_t length = 0;     // its stored length
    std::size_t position = 0;     // offset of its length field
    bool stopped = false;         // on_record asked to stop
};

// Walks the stored records of one block. `on_record` receives each
// record's stored bytes (L of them) and answers whether to go on; records
// before a fault are delivered, the faulty one and those after it are not.
// Nothing outside the block is touched.
using StoredRecord = std::function<bool(const std::uint8_t* stored, std::uint16_t length)>;
BlockCheck unpack_block(std::span<const std::uint8_t, block_size> block, std::size_t record_size,
                        const StoredRecord& on_record);

}  // namespace backup
