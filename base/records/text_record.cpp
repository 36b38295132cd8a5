#include "base/records/text_record.h"

#include "base/bytes.h"

namespace base {

void TTextRecord::encode(std::uint8_t* out) const {
    out[off_group] = static_cast<std::uint8_t>(group);
    put_u16le(out + off_number, number);
    text.encode(out + off_text);
}

TTextRecord TTextRecord::decode(const std::uint8_t* in) {
    TTextRecord r;
    r.group = static_cast<char>(in[off_group]);
    r.number = get_u16le(in + off_number);
    r.text = ShortString<90>::decode(in + off_text);
    return r;
}

}  // namespace base
