#include "data/keys.h"

#include <string>

namespace data {

namespace {

void replace_all(FoldText& text, char from, std::string_view to) {
    std::string s(text.view());
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from)) {
        s.replace(at, 1, to);
        if (s.size() > FoldText::max_length) s.resize(FoldText::max_length);
    }
    text.assign(s);
}

const std::string blanks81(81, ' ');

}  // namespace

void fold_umlauts(FoldText& text) {
    replace_all(text, '\xDF', "SZ");
    replace_all(text, '\xC4', "AE");
    replace_all(text, '\xD6', "OE");
    replace_all(text, '\xDC', "UE");
}

Key3 build_key3(const base::TParticipantRecord& record) {
    FoldText work(record.ix1_field());
    fold_umlauts(work);
    base::ShortString<25> first(work + blanks81);
    work = FoldText(record.ix3_field());
    fold_umlauts(work);
    Key3 key(first);
    key += work.view().substr(0, 8);
    return key;
}

Key4 build_key4(const base::TParticipantRecord& record) {
    base::ShortString<3> prefix(record.ix4_prefix() + blanks81);
    Key4 key(prefix + record.ix4_suffix());
    std::string s(key.view());
    while (s.size() < Key4::max_length) s.insert(3, 1, ' ');
    return Key4(s);
}

}  // namespace data
