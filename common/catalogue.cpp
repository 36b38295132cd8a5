#include "common/catalogue.h"

#include <cstring>

#include "base/records/text_record.h"
#include "common/format.h"
#include "common/info.h"

namespace common {
namespace {

// Group position 1..7 of a letter; 0 for any other letter.
int group_of(char letter) {
    auto p = catalogue_groups_order.find(letter);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

}  // namespace

void load_catalogue(RunContext& ctx, const base::ShortString<20>& folder) {
    const base::String255 path = folder + std::string_view("\\text.txt");
    load_catalogue_file(ctx, path.str());
}

void load_catalogue_file(RunContext& ctx, const std::string& path) {
    Catalogue& cat = ctx.catalogue;
    // A second load starts from scratch instead of leaking the first file.
    if (cat.catalogue_file.valid()) ctx.system.close(cat.catalogue_file);
    cat.catalogue_file = {};
    cat.catalogue_groups = {};
    cat.memory_records.clear();

    platform::Result rc = ctx.system.open_file(path, platform::OpenMode::read_only,
                                               base::TTextRecord::size, cat.catalogue_file);
    if (rc == 0) rc = ctx.system.seek(cat.catalogue_file, 0);
    ctx.state.io_status = rc;
    cat.catalogue_ok = rc == 0 ? 1 : 0;
    if (rc != 0) return;

    std::size_t j = 0;  // index position of the last entry
    int g = 0;          // group position of the current block
    unsigned char c = 'A';
    std::uint16_t n = 0;
    auto close_group = [&](int group) {
        if (group >= 1 && group <= 7) cat.catalogue_groups[static_cast<std::size_t>(group)].count = n;
    };
    std::uint8_t raw[base::TTextRecord::size];
    for (;;) {
        bool at_end = true;
        if (ctx.system.eof(cat.catalogue_file, at_end) != 0) {
            cat.catalogue_ok = 0;
            return;
        }
        if (at_end) break;
        std::uint32_t done = 0;
        if (ctx.system.read(cat.catalogue_file, raw, 1, done) != 0 || done != 1) {
            cat.catalogue_ok = 0;
            return;
        }
        // The record numbers are 16 bits and the index has 5000 places: a
        // longer file is refused rather than written past the index.
        if (j >= catalogue_capacity) {
            close_group(g);
            cat.catalogue_ok = 0;
            return;
        }
        const auto rec = base::TTextRecord::decode(raw);
        const auto letter = static_cast<unsigned char>(rec.group);
        if (letter > c) {
            ++g;
            if (g > 1) close_group(g - 1);
            // A block beyond the seventh is only counted; the load refuses it below.
            if (g <= 7) cat.catalogue_groups[static_cast<std::size_t>(g)].first = static_cast<std::uint16_t>(j);
            c = letter;
            n = 0;
        }
        ++j;
        ++n;
        cat.catalogue_index[j] = {rec.number, static_cast<std::uint16_t>(j - 1)};
    }
    close_group(g);
    cat.catalogue_ok = g == 7 ? 1 : 0;
}

bool keep_catalogue_in_memory(RunContext& ctx) {
    Catalogue& cat = ctx.catalogue;
    if (!cat.catalogue_file.valid()) return !cat.memory_records.empty();
    std::int64_t records = 0;
    if (ctx.system.file_size(cat.catalogue_file, records) != 0 || records < 0 ||
        records > static_cast<std::int64_t>(catalogue_capacity))
        return false;
    std::vector<std::uint8_t> image(static_cast<std::size_t>(records) * base::TTextRecord::size);
    std::uint32_t done = 0;
    if (ctx.system.seek(cat.catalogue_file, 0) != 0) return false;
    if (records > 0 && (ctx.system.read(cat.catalogue_file, image.data(), static_cast<std::uint32_t>(records), done) != 0 ||
                        done != static_cast<std::uint32_t>(records)))
        return false;
    ctx.system.close(cat.catalogue_file);
    cat.catalogue_file = {};
    cat.memory_records = std::move(image);
    return true;
}

base::ShortString<90> find_catalogue_record(RunContext& ctx, char letter, std::uint16_t number) {
    Catalogue& cat = ctx.catalogue;
    cat.catalogue_ok = 1;
    const int g = group_of(letter);
    const TTextIndexEntry* hit = nullptr;
    if (g != 0) {
        const auto& range = cat.catalogue_groups[static_cast<std::size_t>(g)];
        for (std::size_t i = range.first + 1u; i <= std::size_t{range.first} + range.count && i <= catalogue_capacity;
             ++i) {
            if (cat.catalogue_index[i].number == number) {
                hit = &cat.catalogue_index[i];
                break;
            }
        }
    }
    const std::size_t at = hit == nullptr ? 0 : std::size_t{hit->record_no} * base::TTextRecord::size;
    const bool in_memory = !cat.catalogue_file.valid() && at + base::TTextRecord::size <= cat.memory_records.size();
    if (hit == nullptr || (!cat.catalogue_file.valid() && !in_memory)) {
        cat.catalogue_ok = 0;
        return {};
    }
    std::uint8_t raw[base::TTextRecord::size];
    std::uint32_t done = 0;
    if (in_memory) {
        std::memcpy(raw, cat.memory_records.data() + at, sizeof raw);
    } else if (ctx.system.seek(cat.catalogue_file, hit->record_no) != 0 ||
               ctx.system.read(cat.catalogue_file, raw, 1, done) != 0 || done != 1) {
        cat.catalogue_ok = 0;
        return {};
    }
    const auto rec = base::TTextRecord::decode(raw);
    if (rec.group != letter || rec.number != number) {
        cat.catalogue_ok = 0;
        return {};
    }
    return rec.text;
}

base::ShortString<164> get_text(RunContext& ctx, char letter, std::uint16_t number, std::string_view insert) {
    const base::ShortString<80> ins(insert);
    base::ShortString<164> text = find_catalogue_record(ctx, letter, number);
    if (ctx.catalogue.catalogue_ok == 0) {
        if (letter == 'H') return {};  // a missing help line is an empty line
        if (ctx.state.catalogue_reporting == 1) {
            // The report window asks the catalogue for its own button texts;
            // while it is open, further missing texts stay silent so the
            // report cannot raise itself again and again.
            if (!ctx.catalogue.report_open) {
                ctx.catalogue.report_open = true;
                struct Reset {
                    Catalogue& c;
                    ~Reset() { c.report_open = false; }
                } reset{ctx.catalogue};
                base::String255 msg("TEXTDAT not ok.:");
                msg += letter;
                msg += number_text(number, 4);
                show_message(ctx, base::ShortString<40>("TEXTDAT-Fehler"), base::ShortString<80>(msg), 0);
            }
            ctx.catalogue.catalogue_ok = 0;
        } else {
            ctx.catalogue.catalogue_ok = 1;
        }
        return {};
    }
    const std::size_t p = text.pos("$$$");
    if (p != 0) {
        base::String255 out(text.view().substr(0, p - 1));
        out += ins;
        out += text.view().substr(p + 2, 99);
        text = out;
    }
    return text;
}

namespace {

// An insert serves the one text fetched next, then it is cleared.
template <std::size_t N>
base::ShortString<164> text_taking_insert(RunContext& ctx, char letter, std::uint16_t number,
                                          base::ShortString<N>& insert) {
    auto t = get_text(ctx, letter, number, insert.view());
    insert = {};
    return t;
}

}  // namespace

base::ShortString<80> error_text(RunContext& ctx, std::uint16_t number) {
    return text_taking_insert(ctx, 'E', number, ctx.state.error_insert);
}

base::ShortString<164> question_text(RunContext& ctx, std::uint16_t number) {
    return text_taking_insert(ctx, 'F', number, ctx.state.question_insert);
}

base::ShortString<164> info_text(RunContext& ctx, std::uint16_t number) {
    return text_taking_insert(ctx, 'I', number, ctx.state.info_insert);
}

base::ShortString<80> ui_text(RunContext& ctx, std::uint16_t number) {
    return text_taking_insert(ctx, 'T', number, ctx.state.ui_text_insert);
}

base::ShortString<80> title_text(RunContext& ctx, std::uint16_t number) { return get_text(ctx, 'U', number, {}); }

}  // namespace common
