// Records of the participant file "tlndat.dat" in both data layouts: 3.52
// (1529 bytes, 120 codes) and 3.51 (1283 bytes, 70 codes). The fields up to
// the codes share their offsets; the tail moved when the codes grew.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/bytes.h"
#include "base/short_string.h"

namespace base {

// Offsets both layouts share.
namespace participant {
inline constexpr std::size_t off_free_link = 0;
inline constexpr std::size_t off_ix2_field = 4;    // max 5, key of index 2
inline constexpr std::size_t off_ix1_field = 10;   // max 25, key of index 1
inline constexpr std::size_t off_ix3_field = 36;   // max 20, second part of key 3
inline constexpr std::size_t off_text57 = 57;      // max 30
inline constexpr std::size_t off_ix4_prefix = 88;  // max 3
inline constexpr std::size_t off_ix4_suffix = 92;  // max 5
inline constexpr std::size_t off_text98 = 98;      // max 25
inline constexpr std::size_t off_text124 = 124;    // max 36
inline constexpr std::size_t off_text161 = 161;    // max 60
inline constexpr std::size_t off_text222 = 222;    // max 18
inline constexpr std::size_t off_text241 = 241;    // max 18
inline constexpr std::size_t off_text260 = 260;    // max 80
inline constexpr std::size_t off_text341 = 341;    // max 105
inline constexpr std::size_t off_value447 = 447;   // 1 byte
inline constexpr std::size_t off_value448 = 448;   // 4 bytes
inline constexpr std::size_t off_text452 = 452;    // max 80
inline constexpr std::size_t off_text533 = 533;    // max 80
inline constexpr std::size_t off_code_count = 614;
inline constexpr std::size_t off_codes = 615;
inline constexpr std::size_t code_field_size = ShortString<4>::field_size;

static_assert(off_ix2_field + ShortString<5>::field_size == off_ix1_field);
static_assert(off_ix1_field + ShortString<25>::field_size == off_ix3_field);
static_assert(off_ix3_field + ShortString<20>::field_size == off_text57);
static_assert(off_text57 + ShortString<30>::field_size == off_ix4_prefix);
static_assert(off_ix4_prefix + ShortString<3>::field_size == off_ix4_suffix);
static_assert(off_ix4_suffix + ShortString<5>::field_size == off_text98);
static_assert(off_text98 + ShortString<25>::field_size == off_text124);
static_assert(off_text124 + ShortString<36>::field_size == off_text161);
static_assert(off_text161 + ShortString<60>::field_size == off_text222);
static_assert(off_text222 + ShortString<18>::field_size == off_text241);
static_assert(off_text241 + ShortString<18>::field_size == off_text260);
static_assert(off_text260 + ShortString<80>::field_size == off_text341);
static_assert(off_text341 + ShortString<105>::field_size == off_value447);
static_assert(off_value447 + 1 == off_value448);
static_assert(off_value448 + 4 == off_text452);
static_assert(off_text452 + ShortString<80>::field_size == off_text533);
static_assert(off_text533 + ShortString<80>::field_size == off_code_count);
static_assert(off_code_count + 1 == off_codes);
}  // namespace participant

// One layout: its size, its number of codes, and where its tail lies.
template <std::size_t Size, std::size_t Codes, std::size_t TailValue1, std::size_t TailValue2, std::size_t TailValue3,
          std::size_t TailText, std::size_t Rest>
class ParticipantLayout {
public:
    static constexpr std::size_t size = Size;
    static constexpr std::size_t code_entries = Codes;
    static constexpr std::size_t off_tail_value1 = TailValue1;
    static constexpr std::size_t off_tail_value2 = TailValue2;
    static constexpr std::size_t off_tail_value3 = TailValue3;
    static constexpr std::size_t off_tail_text = TailText;  // max 10
    static constexpr std::size_t off_rest = Rest;
    static_assert(participant::off_codes + Codes * participant::code_field_size == TailValue1);
    static_assert(TailText + ShortString<10>::field_size == Rest);
    static_assert(Rest < Size);

    std::int32_t free_link() const { return get_i32le(&bytes_[participant::off_free_link]); }
    void set_free_link(std::int32_t v) { put_i32le(&bytes_[participant::off_free_link], v); }

    template <std::size_t N>
    ShortString<N> text(std::size_t offset) const {
        return ShortString<N>::decode(bytes_.data() + offset);
    }
    template <std::size_t N>
    void set_text(std::size_t offset, const ShortString<N>& v) {
        v.encode(bytes_.data() + offset);
    }

    ShortString<5> ix2_field() const { return text<5>(participant::off_ix2_field); }
    ShortString<25> ix1_field() const { return text<25>(participant::off_ix1_field); }
    ShortString<20> ix3_field() const { return text<20>(participant::off_ix3_field); }
    ShortString<3> ix4_prefix() const { return text<3>(participant::off_ix4_prefix); }
    ShortString<5> ix4_suffix() const { return text<5>(participant::off_ix4_suffix); }
    void set_ix2_field(const ShortString<5>& v) { set_text(participant::off_ix2_field, v); }
    void set_ix1_field(const ShortString<25>& v) { set_text(participant::off_ix1_field, v); }
    void set_ix3_field(const ShortString<20>& v) { set_text(participant::off_ix3_field, v); }
    void set_ix4_prefix(const ShortString<3>& v) { set_text(participant::off_ix4_prefix, v); }
    void set_ix4_suffix(const ShortString<5>& v) { set_text(participant::off_ix4_suffix, v); }

    // The stored count; it may exceed code_entries in a damaged record.
    std::uint8_t code_count() const { return bytes_[participant::off_code_count]; }
    void set_code_count(std::uint8_t v) { bytes_[participant::off_code_count] = v; }
    static constexpr std::size_t code_offset(std::size_t i) {  // i from 1
        return participant::off_codes + (i - 1) * participant::code_field_size;
    }
    ShortString<4> code(std::size_t i) const {
        return i >= 1 && i <= Codes ? text<4>(code_offset(i)) : ShortString<4>{};
    }
    void set_code(std::size_t i, const ShortString<4>& v) {
        if (i >= 1 && i <= Codes) set_text(code_offset(i), v);
    }

    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    void clear() { bytes_.fill(0); }

private:
    std::array<std::uint8_t, Size> bytes_{};
};

// Current layout, data version 3.52.
using TParticipantRecord = ParticipantLayout<1529, 120, 1215, 1216, 1217, 1218, 1229>;
// Layout of data version 3.51; bytes 966..969 exist only here.
using TParticipantRecord351 = ParticipantLayout<1283, 70, 965, 970, 971, 972, 983>;

inline constexpr std::size_t off351_dropped = 966;
static_assert(TParticipantRecord351::off_tail_value1 + 1 == off351_dropped);
static_assert(off351_dropped + 4 == TParticipantRecord351::off_tail_value2);
static_assert(TParticipantRecord::off_tail_value1 + 1 == TParticipantRecord::off_tail_value2);
static_assert(sizeof(TParticipantRecord) == TParticipantRecord::size);
static_assert(sizeof(TParticipantRecord351) == TParticipantRecord351::size);

}  // namespace base
