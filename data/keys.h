// The four index keys of a participant record. Keys 1 and 2 are fields as
// they are; key 3 spells German capital umlauts and ß out so that names sort
// like their two-letter forms; key 4 right-aligns a number-like text behind a
// 3-character prefix so that shorter values sort first.
#pragma once

#include "base/records/participant_record.h"
#include "base/short_string.h"

namespace data {

using FoldText = base::ShortString<40>;
using Key3 = base::ShortString<33>;
using Key4 = base::ShortString<8>;

// ß -> "SZ", then Ä -> "AE", Ö -> "OE", Ü -> "UE", each until none is left;
// the text stays cut at 40 characters.
void fold_umlauts(FoldText& text);
Key3 build_key3(const base::TParticipantRecord& record);
Key4 build_key4(const base::TParticipantRecord& record);

}  // namespace data
