#include "common/btab.h"

#include <algorithm>
#include <string>

#include "common/catalogue.h"
#include "common/dialogs.h"
#include "common/format.h"
#include "common/table_files.h"

namespace common {
namespace {

constexpr int row_step = 21;  // a grid line of 20 pixels and the 1 the layout counts beside it

// `count` characters of `text` from `from` (1-based), as far as the text reaches.
std::string copy_chars(std::string_view text, std::size_t from, std::size_t count) {
    if (from < 1 || from > text.size()) return {};
    return std::string(text.substr(from - 1, count));
}

void blank_first(std::string& s, char c) {
    if (auto p = s.find(c); p != std::string::npos) s[p] = ' ';
}

bool text_colour(std::string_view code, forms::Color& out) {
    if (code.size() != 1) return false;
    switch (code[0]) {
        case '1': out = forms::colors::black; return true;
        case '2': out = forms::colors::navy; return true;
        case '3': out = forms::colors::red; return true;
        case '5': out = forms::colors::white; return true;
        case '8': out = forms::colors::maroon; return true;
        case '9': out = forms::colors::green; return true;
        default: return false;
    }
}

forms::Color back_colour(std::string_view code) {
    if (code.size() == 1) switch (code[0]) {
            case '1': return forms::colors::black;
            case '3': return forms::colors::red;
            case '6': return forms::colors::yellow;
            case '7': return forms::colors::sky_blue;
            case '9': return forms::colors::green;
            default: break;
        }
    return forms::colors::white;
}

}  // namespace

Tbtabfrm::Tbtabfrm(RunContext& ctx, bool chooser_mode, bool print_enabled, bool grid_lines, forms::Form* owner)
    : Form(ctx.app, "Tbtabfrm", owner),
      ctx_(ctx),
      chooser_mode_(chooser_mode),
      print_enabled_(print_enabled),
      grid_lines_(grid_lines) {
    set_client_size(790, 545);
    set_border_style(forms::BorderStyle::single);
    set_centered(true);

    button_ende.set_bounds(176, 8, 113, 33);
    button_ende.set_kind(forms::ButtonKind::close);
    button_ende.on_click = [this] { button_endeClick(); };
    button_druck.set_bounds(328, 8, 113, 33);
    button_hilfe.set_bounds(480, 8, 113, 33);
    button_hilfe.set_kind(forms::ButtonKind::help);
    button_hilfe.on_click = [this] { button_hilfeClick(); };

    tab.set_bounds(16, 48, 320, 120);
    tab.set_color(forms::colors::white);
    tab.set_default_row_height(20);
    tab.set_fixed_cols(0);
    tab.set_font_face("Lucida Console", 13);
    tab.set_default_drawing(false);
    tab.on_draw_cell = [this](int c, int r, const forms::Rect& rect, forms::DrawState st) { tabDrawCell(c, r, rect, st); };
    tab.on_dbl_click = [this] { tabDblClick(); };
    tab.on_mouse_wheel_down = [this](bool& handled) { tabMouseWheelDown(handled); };
    tab.on_mouse_wheel_up = [this](bool& handled) { tabMouseWheelUp(handled); };

    button_db.set_bounds(632, 8, 153, 33);
    button_db.set_caption(base::utf8_literal("Daten für &Korrespondenz-DB"));
    button_mail.set_bounds(16, 8, 121, 33);
    button_mail.set_caption("Export &Mailadressen");
    button_extra.set_bounds(648, 8, 121, 33);

    on_activate = [this] { FormActivate(); };
    on_key_down = [this](forms::KeyEvent& e) { FormKeyDown(e); };
    on_key_up = on_key_down;
    on_key_press = [this](char& key) { FormKeyPress(key); };
    set_active_control(&tab);

    FormCreate();
}

void Tbtabfrm::FormCreate() {
    RunState& st = ctx_.state;
    const TTableSlot& slot = current_slot(ctx_);
    const forms::Rect wa = ctx_.app.work_area();
    const int rows = slot.row_count;
    const int n = std::clamp<int>(slot.column_count, 1, static_cast<int>(max_table_columns));

    // 1-2: as many lines as the work area holds, no more than the table needs.
    visible_rows = static_cast<std::uint16_t>((wa.height - 100) / row_step);
    if (rows + 1 < visible_rows) visible_rows = static_cast<std::uint16_t>(rows + 1);
    int window_height = visible_rows * row_step + 100;
    if (visible_rows < 5) window_height += 100;
    set_height(window_height);

    // 3-4
    const int grid_rows = rows + 1;
    int column_sum = 0;
    for (int c = 0; c < n; ++c) column_sum += slot.widths[static_cast<std::size_t>(c)] * 8 + 4;
    if (column_sum > 770) set_width(wa.width);

    // 5
    button_ende.set_caption("&" + ui_text(ctx_, 9604));
    button_druck.set_caption("&" + ui_text(ctx_, 9510));
    button_hilfe.set_caption("&" + ui_text(ctx_, 9608));
    width_pending = true;
    st.answer_key = 27;
    set_caption(st.backup_window_title);
    button_druck.set_enabled(print_enabled_);
    button_hilfe.set_enabled(st.help_number != 0);
    button_db.set_visible(false);
    button_mail.set_visible(false);
    button_extra.set_visible(false);

    // 6
    tab.set_row_count(grid_rows);
    tab.set_fixed_rows(1);
    tab.set_col_count(n);
    tab.set_grid_lines(grid_lines_);
    tab.set_row_select(chooser_mode_);

    // 7
    for (int c = 0; c < n; ++c) tab.set_col_width(c, slot.widths[static_cast<std::size_t>(c)] * 8 + 4);
    const int t = column_sum + 20;
    tab.set_scroll_bars(forms::ScrollBars::none);
    if (t < width() - 20) {
        tab.set_width(t);
    } else {
        tab.set_width(width() - 20);
        tab.set_scroll_bars(forms::ScrollBars::horizontal);
    }

    // 8
    tab.set_height(visible_rows * row_step + 4);
    if (rows < visible_rows) {
        if (t > width() - 20) tab.set_height(tab.height() + row_step);
        else tab.set_width(tab.width() - 20);
    } else {
        tab.set_scroll_bars(forms::ScrollBars::vertical);
    }

    // 9
    tab.set_left(2);
    if (t > tab.width() && tab.row_count() > visible_rows) {
        tab.set_scroll_bars(forms::ScrollBars::both);
        tab.set_height(visible_rows * row_step - row_step);
    } else if (width() < 800) {
        tab.set_left((width() - tab.width()) / 2);
    }

    // 10
    int db_right = 785;
    if (tab.width() > 810) {
        const int gl = tab.left();
        button_mail.set_left(gl + 36);
        button_ende.set_left(gl + 196);
        button_druck.set_left(gl + 348);
        button_hilfe.set_left(gl + 500);
        button_db.set_left(gl + 652);
        db_right = gl + 805;
    }

    // 11-13: the heading, then every row; column 0 keeps the record number
    // (+1) in five hidden characters in front.
    check_io(ctx_, 103, ctx_.system.seek(st.table_file, 0));
    std::string heading(slot.heading.view());
    blank_first(heading, '~');
    blank_first(heading, '\xB3');
    auto fill_row = [&](int r, std::string prefix, const std::string& text) {
        tab.set_cell(0, r, prefix + copy_chars(text, 1, slot.widths[0]));
        for (int c = 2; c <= n; ++c)
            tab.set_cell(c - 1, r,
                         copy_chars(text, slot.separators[static_cast<std::size_t>(c - 2)] + 1u,
                                    slot.widths[static_cast<std::size_t>(c - 1)]));
    };
    fill_row(0, std::string(blank_string(5).view()), heading);
    for (int i = 1; i <= rows; ++i) {
        std::uint8_t image[base::TTableRow::size];
        std::uint32_t done = 0;
        check_io(ctx_, 104, ctx_.system.read(st.table_file, image, 1, done));
        st.table_row = base::TTableRow::decode(image);
        std::string text(st.table_row.text.view());
        blank_first(text, '~');
        std::replace(text.begin(), text.end(), '\xB3', ' ');
        std::replace(text.begin(), text.end(), '\xDD', '_');
        fill_row(i, std::string(number_text(i, 5).view()), text);
    }

    // 14: the chosen row selected, and in view (selecting it scrolls it in
    // where the top row leaves it hidden, as under both scroll bars).
    const int chosen = slot.current_row;
    if (tab.row_count() > visible_rows) {
        if (chosen + visible_rows > tab.row_count()) tab.set_top_row(tab.row_count() - visible_rows + 2);
        else tab.set_top_row(chosen);
    }
    tab.set_row(chosen);

    // 15
    set_key_preview(chooser_mode_);
    set_modal_result(forms::mr::none);

    // 16
    const int e = std::max(tab.left() + tab.width(), db_right);
    if (e + 32 < width()) set_width(e + 32);
    center_on_screen();
}

void Tbtabfrm::FormActivate() {
    if (!chooser_mode_) button_ende.set_focus();
}

void Tbtabfrm::FormKeyDown(forms::KeyEvent& e) {
    // The release of the same press belongs to the help window by then.
    if (e.key == forms::vk::f1) {
        if (!e.up) button_hilfe.click();
        e.key = 0;
    }
}

void Tbtabfrm::FormKeyPress(char& key) {
    if (key == '\r' && chooser_mode_) {
        key = 0;
        choose_current_row(107, 108);
    }
}

void Tbtabfrm::button_endeClick() {
    ctx_.state.answer_key = 27;
    close();
}

void Tbtabfrm::button_hilfeClick() { show_help(ctx_); }

std::int64_t Tbtabfrm::row_record(int grid_row) const {
    const std::string& c0 = tab.cell(0, grid_row);
    std::int64_t k = 0;
    for (std::size_t i = 0; i < 5 && i < c0.size(); ++i)
        if (c0[i] >= '0' && c0[i] <= '9') k = k * 10 + (c0[i] - '0');
    return k;
}

void Tbtabfrm::tabDrawCell(int col, int row, const forms::Rect& rect, forms::DrawState state) {
    forms::Canvas& cv = tab.canvas();
    if (row >= 1) {
        read_table_row(ctx_, row_record(row) - 1, 101, 102);
        const base::TTableRow& r = ctx_.state.table_row;
        if (r.text_color == "3") cv.font.color = forms::colors::red;  // red also on the selection
        if (!(chooser_mode_ && (state.selected || state.focused))) {
            cv.brush = forms::colors::white;
            text_colour(r.text_color.view(), cv.font.color);
            cv.brush = back_colour(r.back_color.view());
        }
        if (r.italic != 0) {
            cv.font.bold = false;
            cv.font.italic = true;
            cv.font.strike_out = false;
        }
        if (r.struck_out != 0) {
            cv.font.bold = false;
            cv.font.italic = false;
            cv.font.strike_out = true;
        } else {
            cv.font.strike_out = false;
        }
    }
    std::string_view text = tab.cell(col, row);
    if (col == 0) text = text.substr(std::min<std::size_t>(5, text.size()));
    cv.fill_rect(rect);
    cv.text_out(rect.left + 1, rect.top + 2, text);

    if (width_pending && col == tab.col_count() - 1) {
        if (tab.width() < 779) {
            int w = rect.right();
            if (tab.row_count() > visible_rows) w += 20;
            tab.set_width(w);
        }
        width_pending = false;
    }
}

void Tbtabfrm::choose_current_row(std::int32_t seek_place, std::int32_t read_place) {
    read_table_row(ctx_, row_record(tab.row()) - 1, seek_place, read_place);
    chosen_row_ = ctx_.state.table_row;
    ctx_.state.row_chosen = 1;
    ctx_.state.answer_key = 13;
    current_slot(ctx_).current_row = static_cast<std::uint16_t>(tab.row());
    close();
}

void Tbtabfrm::tabDblClick() {
    if (chooser_mode_) choose_current_row(105, 106);
}

void Tbtabfrm::tabMouseWheelDown(bool& handled) { handled = true; }
void Tbtabfrm::tabMouseWheelUp(bool& handled) { handled = true; }

std::uint8_t show_table(RunContext& ctx, std::uint16_t help, std::uint8_t chooser, std::uint8_t print, std::uint8_t grid) {
    RunState& st = ctx.state;
    st.row_chosen = 0;
    if (current_slot(ctx).row_count == 0) {
        ctx.app.message_box("Keine Information vorhanden");
        return st.row_chosen;
    }
    st.help_number = help;
    if (st.help_number == 0 && chooser != 0) st.help_number = 962;
    {
        Tbtabfrm view(ctx, chooser != 0, print != 0, grid != 0, dialog_owner(ctx));
        ctx.app.show_modal(view);
        // A paint between the choice and the window's end re-reads other
        // rows into table_row; the caller gets the chosen one.
        if (st.answer_key == 13) st.table_row = view.chosen_row();
    }
    st.row_chosen = st.answer_key == 13 ? 1 : 0;
    return st.row_chosen;
}

}  // namespace common
