#include "common/table_files.h"

#include <algorithm>
#include <string>

#include "common/dialogs.h"
#include "common/format.h"

namespace common {
namespace {

constexpr std::size_t row_text_max = 164;
constexpr char column_line = '\xB3';  // a vertical line in the listing's old character set

}  // namespace

base::ShortString<40> table_work_path(const RunContext& ctx, unsigned level) {
    base::String255 p = ctx.state.program_drive + std::string_view("\\WKORVELTD\\bbb");
    p += number_text(static_cast<std::int32_t>(level), 0);
    return p;
}

TTableSlot& current_slot(RunContext& ctx) { return ctx.state.table_slots[ctx.state.current_table]; }

void open_table(RunContext& ctx, std::uint8_t width, const TableSeparators& separators,
                const base::ShortString<164>& title) {
    RunState& st = ctx.state;
    st.row_chosen = 0;
    if (st.current_table >= max_table_levels) {
        // The descriptors end at level 100: report and open nothing, so the
        // level below keeps its file and nothing is written past the array.
        report_stop(ctx, 9101);
        return;
    }
    if (st.table_file.valid()) {
        ctx.system.close(st.table_file);  // a failure does not matter here
        st.table_file = {};
    }
    ++st.current_table;
    TTableSlot& slot = st.table_slots[st.current_table];
    slot.path = table_work_path(ctx, st.current_table);
    platform::FileHandle h;
    const platform::Result r = ctx.system.create_file(slot.path.str(), base::TTableRow::size, h);
    if (r == 0) st.table_file = h;
    check_io(ctx, 9101, r);

    slot.row_count = 0;
    slot.opened = 1;
    slot.current_row = 1;
    slot.heading = title.view().substr(0, width);
    slot.table_width = width;
    slot.separators = separators;
    slot.column_count = static_cast<std::uint8_t>(max_table_columns);
    for (std::size_t p = 0; p < max_table_columns; ++p)
        if (slot.separators[p] == 0) {
            slot.separators[p] = static_cast<std::uint8_t>(width + 1);
            slot.column_count = static_cast<std::uint8_t>(p + 1);
            break;
        }
    slot.widths = {};
    for (std::size_t c = 0; c < slot.column_count; ++c) {
        const int previous = c == 0 ? 0 : slot.separators[c - 1];
        slot.widths[c] = static_cast<std::uint8_t>(slot.separators[c] - previous - 1);
    }
}

void close_table(RunContext& ctx) {
    RunState& st = ctx.state;
    if (st.current_table == 0) return;
    if (st.table_file.valid()) {
        ctx.system.close(st.table_file);
        st.table_file = {};
    }
    --st.current_table;
    if (st.current_table > 0) {
        platform::FileHandle h;
        const platform::Result r = ctx.system.open_file(current_slot(ctx).path.str(), platform::OpenMode::read_write,
                                                        base::TTableRow::size, h);
        if (r == 0) st.table_file = h;
        check_io(ctx, 9102, r);
    }
}

void new_table_row(RunContext& ctx) {
    TTableSlot& slot = current_slot(ctx);
    ++slot.row_count;
    base::TTableRow& row = ctx.state.table_row;
    row = base::TTableRow{};
    row.text_color = "1";
    row.back_color = "4";
    std::string text(blank_string(row_text_max).view());
    for (std::uint8_t s : slot.separators) {
        if (s == 0) break;
        // A separator beyond the row text (a table 164 wide closes at 165) has no character to mark.
        if (s <= text.size()) text[s - 1u] = column_line;
    }
    row.text.assign(text);
}

void expand_tabs(base::ShortString<164>& text) {
    std::string s(text.view());
    for (std::size_t at = s.find('\t'); at != std::string::npos; at = s.find('\t')) {
        s[at] = ' ';
        const std::size_t p = at + 1;  // 1-based position of the tab
        for (std::size_t k = 0; (p + k) % 8 != 0; ++k) s.insert(at + k, 1, ' ');
        if (s.size() > row_text_max) s.resize(row_text_max);
    }
    text.assign(s);
}

void put_row_text(RunContext& ctx, std::uint8_t position, const base::ShortString<164>& text) {
    base::ShortString<164> t = text;
    expand_tabs(t);
    const std::string_view row = ctx.state.table_row.text.view();
    const std::size_t pos = position;
    std::string out(row.substr(0, pos > 1 ? std::min(pos - 1, row.size()) : 0));
    out += t.view();
    const std::size_t rest = std::max<std::size_t>(pos + t.size(), 1) - 1;  // 0-based start of the kept tail
    if (rest < row.size()) out += row.substr(rest);
    ctx.state.table_row.text.assign(out);  // cut to 164
}

void append_table_row(RunContext& ctx, std::int32_t place) {
    std::uint8_t image[base::TTableRow::size];
    ctx.state.table_row.encode(image);
    std::uint32_t done = 0;
    check_io(ctx, place, ctx.system.write(ctx.state.table_file, image, 1, done));
}

void read_table_row(RunContext& ctx, std::int64_t record, std::int32_t seek_place, std::int32_t read_place) {
    check_io(ctx, seek_place, ctx.system.seek(ctx.state.table_file, record));
    std::uint8_t image[base::TTableRow::size];
    std::uint32_t done = 0;
    check_io(ctx, read_place, ctx.system.read(ctx.state.table_file, image, 1, done));
    ctx.state.table_row = base::TTableRow::decode(image);
}

}  // namespace common
