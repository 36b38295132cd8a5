/*
 * Tests the byte-level accessors of the fixed-size master record against a hand-built disk image.
 * Reads must come from the right offsets. Writes must touch only their own bytes and leave every
 * other byte as it was. A damaged version length must not read past its field.
 */
#include "base/records/master_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace base {
namespace {

// A record as read from disk: every byte different from its neighbours, so
// a field read or written at a wrong offset shows.
std::vector<std::uint8_t> sample_image() {
    std::vector<std::uint8_t> img(TMasterRecord::size);
    // Neighbouring bytes always differ by 7 modulo 256, for example byte 0 is 3 and byte 1 is 10,
    // so a field read one byte off gets a different value.
    for (std::size_t i = 0; i < img.size(); ++i) img[i] = static_cast<std::uint8_t>(i * 7 + 3);
    img[11] = 2;                                                  // stop_kind
    // The value is stored little-endian: 0x0120 is 288.
    img[14] = 0x20, img[15] = 0x01;                               // stop_code 288
    img[102] = 4, std::memcpy(&img[103], "3.51", 4), img[107] = 'Q';  // data_version, spare byte
    img[108] = 1;                                                 // signal_tones
    // The value is stored as little-endian two's complement, so FE FF FF FF reads as -2.
    img[161] = 0xFE, img[162] = 0xFF, img[163] = 0xFF, img[164] = 0xFF;  // stop_place -2
    return img;
}

TMasterRecord load(const std::vector<std::uint8_t>& img) {
    TMasterRecord r;
    // The whole image is copied, so the byte comparison below also covers bytes no accessor
    // touches.
    std::memcpy(r.data(), img.data(), TMasterRecord::size);
    return r;
}

TEST(MasterRecord, FieldsAreReadAtTheirOffsets) {
    TMasterRecord r = load(sample_image());
    EXPECT_EQ(r.stop_kind(), 2);
    EXPECT_EQ(r.stop_code(), 288);
    EXPECT_EQ(r.data_version(), "3.51");
    EXPECT_EQ(r.signal_tones(), 1);
    EXPECT_EQ(r.stop_place(), -2);
}

TEST(MasterRecord, WritingFieldsChangesTheirBytesOnly) {
    const auto before = sample_image();
    TMasterRecord r = load(before);
    r.set_stop_kind(4);
    r.set_stop_code(0xBEEF);
    r.set_stop_place(93002);
    r.set_data_version(ShortString<5>("3.52"));
    r.set_signal_tones(0);

    auto expected = before;
    expected[11] = 4;
    expected[14] = 0xEF, expected[15] = 0xBE;
    // 93002 is 0x016B4A, stored low byte first.
    expected[161] = 0x4A, expected[162] = 0x6B, expected[163] = 0x01, expected[164] = 0x00;  // 93002
    std::memcpy(&expected[103], "3.52", 4);  // length 4 stays, 'Q' stays
    expected[108] = 0;
    std::vector<std::uint8_t> after(r.data(), r.data() + TMasterRecord::size);
    // ASSERT stops at the first differing byte and names its offset, instead of reporting every
    // later byte as well.
    for (std::size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], expected[i]) << "byte " << i;

    TMasterRecord shorter = load(before);
    shorter.set_data_version(ShortString<5>("3.6"));
    EXPECT_EQ(shorter.data_version(), "3.6");
    EXPECT_EQ(shorter.data()[106], before[106]);  // the bytes behind the text keep what they held
}

TEST(MasterRecord, DamagedVersionLengthStaysInsideItsField) {
    auto img = sample_image();
    // A length above the field's five characters is clamped. The read takes the four version
    // characters plus the spare byte and stops before the signal tone byte at offset 108.
    img[102] = 250;
    TMasterRecord r = load(img);
    EXPECT_EQ(r.data_version().size(), 5u);
    EXPECT_EQ(r.data_version().view(), std::string("3.51Q"));
}

}  // namespace
}  // namespace base
