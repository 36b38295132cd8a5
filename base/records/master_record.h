// Record 0 of "stamm.dat": 5439 bytes, read and written whole. Only the
// named fields are interpreted; every other byte is carried over unchanged.
#pragma once

#include <array>
#include <cstdint>

#include "base/bytes.h"
#include "base/short_string.h"

namespace base {

class TMasterRecord {
public:
    static constexpr std::size_t size = 5439;
    static constexpr std::size_t off_stop_kind = 11;
    static constexpr std::size_t off_stop_code = 14;
    static constexpr std::size_t off_data_version = 102;
    static constexpr std::size_t off_signal_tones = 108;
    static constexpr std::size_t off_stop_place = 161;
    static_assert(off_data_version + ShortString<5>::field_size == off_signal_tones);
    static_assert(off_stop_place + 4 <= size);

    std::uint8_t stop_kind() const { return bytes_[off_stop_kind]; }
    void set_stop_kind(std::uint8_t v) { bytes_[off_stop_kind] = v; }
    std::uint16_t stop_code() const { return get_u16le(&bytes_[off_stop_code]); }
    void set_stop_code(std::uint16_t v) { put_u16le(&bytes_[off_stop_code], v); }
    std::int32_t stop_place() const { return get_i32le(&bytes_[off_stop_place]); }
    void set_stop_place(std::int32_t v) { put_i32le(&bytes_[off_stop_place], v); }
    ShortString<5> data_version() const { return ShortString<5>::decode(&bytes_[off_data_version]); }
    // Writes length and characters only; the field's spare bytes keep what they held.
    void set_data_version(const ShortString<5>& v) {
        bytes_[off_data_version] = static_cast<std::uint8_t>(v.size());
        std::memcpy(&bytes_[off_data_version + 1], v.bytes(), v.size());
    }
    std::uint8_t signal_tones() const { return bytes_[off_signal_tones]; }
    void set_signal_tones(std::uint8_t v) { bytes_[off_signal_tones] = v; }

    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    void clear() { bytes_.fill(0); }

private:
    std::array<std::uint8_t, size> bytes_{};
};

}  // namespace base
