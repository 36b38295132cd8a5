/*
 * Names backup sets and packs and unpacks their data blocks. set_name gives the shared stem, and
 * the two file names add ".001" for data and ".W01" for the catalogue. complete_set lists the
 * saved files in their required order with record size and header flag. BlockPacker fills blocks
 * from whole records, trimming each with stored_length and handing each full block to its emit
 * callback. unpack_block walks a block in the same layout (a big-endian record count, then
 * length-prefixed records) and reports the first structural fault or the callback's stop.
 */
#include "backup/backup_set.h"

#include <algorithm>
#include <cstdio>

#include "base/bytes.h"

namespace backup {

std::string set_name(std::int32_t number) {
    // Out-of-range numbers give an empty name, which the two file-name helpers pass on unchanged.
    // For example, 42 becomes the prefix followed by "00042".
    if (number < 0 || number > max_set_number) return {};
    char digits[8];
    std::snprintf(digits, sizeof digits, "%05d", static_cast<int>(number));
    return std::string(backup_set_prefix) + digits;
}

std::string data_file_name(std::int32_t number) {
    std::string n = set_name(number);
    return n.empty() ? n : n + ".001";
}

std::string catalogue_file_name(std::int32_t number) {
    std::string n = set_name(number);
    return n.empty() ? n : n + ".W01";
}

// The order of this table is the order a set must list its files in, and check() depends on it.
const std::array<SetFileLayout, complete_set_files> complete_set = {{
    {"STAMM.DAT", 5439, 0, 1},
    {"TLNDAT.DAT", 1529, 1, 1},
    {"TLNDAT.IX1", 481, 1, 1},
    {"TLNDAT.IX2", 201, 1, 1},
    {"TLNDAT.IX3", 593, 1, 1},
    {"TLNDAT.IX4", 243, 1, 1},
    {"SEMDAT.DAT", 14458, 1, 1},
    {"SEMDAT.IX1", 187, 1, 1},
    {"SEMDAT.IX2", 187, 1, 1},
    {"SEMDAT.IX3", 243, 1, 1},
    {"REFDAT.DAT", 456, 1, 1},
    {"REFDAT.IX1", 125, 1, 1},
    {"REFDAT.IX2", 345, 1, 1},
    {"REFDAT.IX3", 425, 1, 1},
    {"PP.DAT", 1198, 0, 1},
    {"VTITDAT.DAT", 292, 1, 1},
    {"VTITDAT.IX1", 135, 1, 1},
    {"VTITDAT.IX2", 185, 1, 1},
    {"ORTDAT.DAT", 378, 1, 1},
    {"ORTDAT.IX1", 135, 1, 1},
    {"ORTDAT.IX2", 395, 1, 1},
    {"ERRTEXT.DAT", 266, 0, 0},
}};

// The header record keeps a fixed length. Any other record is trimmed of trailing zeros but kept
// at least min_stored_length, and never longer than the record itself. For example, a 187-byte
// record whose last non-zero byte is byte 40 stores 40 bytes.
std::uint16_t stored_length(const std::uint8_t* record, std::size_t record_size, bool header_record) {
    std::size_t l;
    if (header_record) {
        l = header_record_length;
    } else {
        l = record_size;
        while (l > 0 && record[l - 1] == 0) --l;
        l = std::max(l, min_stored_length);
    }
    return static_cast<std::uint16_t>(std::min(l, record_size));
}

BlockPacker::BlockPacker(std::size_t record_size, bool header_flag, Emit emit)
    : record_size_(record_size), header_flag_(header_flag), emit_(std::move(emit)) {}

// The record count goes into the first two bytes, big-endian, just before the block leaves. The
// block is counted and cleared even when emit_ fails.
platform::Result BlockPacker::emit_block() {
    base::put_u16be(block_.data(), count_);
    platform::Result r = emit_(block_.data());
    ++blocks_;
    block_.fill(0);
    used_ = 2;
    count_ = 0;
    return r;
}

platform::Result BlockPacker::add(const std::uint8_t* record) {
    // The test takes the full record size, so a block always keeps a spare byte.
    if (used_ + 2 + record_size_ > block_size - 1) {
        if (platform::Result r = emit_block(); r != platform::code::ok) return r;
    }
    // The header rule applies only to the very first record the packer ever receives.
    const std::uint16_t l = stored_length(record, record_size_, header_flag_ && records_ == 0);
    base::put_u16be(block_.data() + used_, l);
    std::copy_n(record, l, block_.data() + used_ + 2);
    used_ += 2 + l;
    ++count_;
    ++records_;
    return platform::code::ok;
}

platform::Result BlockPacker::finish() {
    // An empty trailing block is never emitted, so every emitted block holds at least one record.
    if (count_ == 0) return platform::code::ok;
    return emit_block();
}

BlockCheck unpack_block(std::span<const std::uint8_t, block_size> block, std::size_t record_size,
                        const StoredRecord& on_record) {
    BlockCheck check;
    check.count = base::get_u16be(block.data());
    // Rejects counts whose 2-byte length prefixes alone could not fit in the block.
    if (std::size_t{check.count} * 2 + 2 > block_size) {
        check.fault = BlockFault::count_too_large;
        return check;
    }
    std::size_t p = 2;
    for (std::uint16_t i = 0; i < check.count; ++i) {
        // record and position are set before each test, so a fault reports where it happened.
        check.record = i;
        check.position = p;
        if (p + 2 > block_size) {
            check.fault = BlockFault::length_past_block;
            return check;
        }
        const std::uint16_t l = base::get_u16be(block.data() + p);
        check.length = l;
        if (l > record_size) {
            check.fault = BlockFault::length_too_large;
            return check;
        }
        if (p + 2 + l > block_size) {
            check.fault = BlockFault::record_past_block;
            return check;
        }
        if (on_record && !on_record(block.data() + p + 2, l)) {
            check.stopped = true;
            return check;
        }
        p += 2 + std::size_t{l};
    }
    // After a full walk, position is the first unused byte and record and length are reset.
    check.record = 0;
    check.length = 0;
    check.position = p;
    return check;
}

}  // namespace backup
