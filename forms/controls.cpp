#include "forms/controls.h"

#include <algorithm>

#include "base/cp1252.h"
#include "forms/application.h"
#include "forms/form.h"

namespace forms {

// ---- Control ----

Control::Control(Form& form, std::string name, ControlKind kind)
    : form_(&form), name_(std::move(name)), kind_(kind) {
    form.register_control(this);
}

Control::~Control() { form_->unregister_control(this); }

void Control::changed(Change what) { form_->control_changed(*this, what); }

void Control::set_bounds(int left, int top, int width, int height) {
    Rect r{left, top, width, height};
    if (r == bounds_) return;
    bounds_ = r;
    changed(Change::bounds);
}

void Control::set_enabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    changed(Change::enabled);
}

void Control::set_visible(bool on) {
    if (on == visible_) return;
    visible_ = on;
    changed(Change::visible);
}

void Control::set_tab_order(int pos) { tab_order_ = pos; }

bool Control::focusable() const {
    switch (kind_) {
        case ControlKind::edit:
        case ControlKind::button:
        case ControlKind::radio_group:
        case ControlKind::string_grid:
            return true;
        default:
            return false;
    }
}

bool Control::can_focus() const { return focusable() && enabled_ && visible_; }

bool Control::focused() const { return form_->active_control() == this; }

void Control::set_focus() { form_->set_active_control(this); }

const Font& Control::font() const { return parent_font_ ? form_->font() : font_; }

void Control::set_font(const Font& f) {
    font_ = f;
    parent_font_ = false;
    changed(Change::font);
}

void Control::set_font_color(Color c) {
    Font f = font();
    f.color = c;
    set_font(f);
}

void Control::set_font_style(bool bold, bool italic, bool strike_out) {
    Font f = font();
    f.bold = bold;
    f.italic = italic;
    f.strike_out = strike_out;
    set_font(f);
}

void Control::set_font_face(TextArg name, int pixel_height) {
    Font f = font();
    f.name = std::string(name.v);
    f.height = pixel_height;
    set_font(f);
}

void Control::set_color(Color c) {
    color_ = c;
    has_color_ = true;
    changed(Change::color);
}

// ---- Label, StaticText ----

void Label::set_text(TextArg t) {
    if (text_ == t.v) return;
    text_ = std::string(t.v);
    changed(Change::text);
}

void StaticText::set_text(TextArg t) {
    if (text_ == t.v) return;
    text_ = std::string(t.v);
    changed(Change::text);
}

// ---- Edit ----

void Edit::set_text(TextArg t) {
    bool differs = text_ != t.v;
    text_ = std::string(t.v);
    sel_start_ = 0;
    sel_length_ = 0;
    if (differs) {
        changed(Change::text);
        if (on_change) on_change();
    }
}

void Edit::set_max_length(std::size_t n) {
    max_length_ = n;
    changed(Change::layout);
}

void Edit::set_char_case(CharCase c) {
    char_case_ = c;
    changed(Change::layout);
}

void Edit::set_selection(std::size_t start, std::size_t length) {
    sel_start_ = std::min(start, text_.size());
    sel_length_ = std::min(length, text_.size() - sel_start_);
    changed(Change::value);
}

void Edit::replace_selection(std::string_view with) {
    std::string t = text_.substr(0, sel_start_);
    t += with;
    t += text_.substr(sel_start_ + sel_length_);
    text_ = std::move(t);
    sel_start_ += with.size();
    sel_length_ = 0;
    changed(Change::text);
    if (on_change) on_change();
}

void Edit::type_char(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u == 8) {
        if (sel_length_ == 0) {
            if (sel_start_ == 0) return;
            --sel_start_;
            sel_length_ = 1;
        }
        replace_selection({});
        return;
    }
    if (u < 32 || u == 127) return;  // Enter, Esc and control codes type nothing
    if (char_case_ == CharCase::upper) c = static_cast<char>(base::cp1252_upper(u));
    // The limit counts what stays after the selection is replaced.
    if (max_length_ != 0 && text_.size() - sel_length_ + 1 > max_length_) return;
    replace_selection(std::string_view(&c, 1));
}

void Edit::edit_key(std::uint16_t key, bool shift) {
    std::size_t caret = sel_start_ + sel_length_;
    switch (key) {
        case vk::left:
            caret = sel_length_ ? sel_start_ : (sel_start_ ? sel_start_ - 1 : 0);
            break;
        case vk::right:
            caret = std::min(caret + (sel_length_ ? 0 : 1), text_.size());
            break;
        case vk::home: caret = 0; break;
        case vk::end: caret = text_.size(); break;
        case vk::del:
            if (sel_length_ == 0 && sel_start_ < text_.size()) sel_length_ = 1;
            if (sel_length_) replace_selection({});
            return;
        default: return;
    }
    if (shift) {
        std::size_t anchor = sel_start_;
        set_selection(std::min(anchor, caret), caret > anchor ? caret - anchor : anchor - caret);
    } else {
        set_selection(caret, 0);
    }
}

void Edit::text_from_user(std::string_view t) {
    if (text_ == t) return;
    text_ = std::string(t);
    sel_start_ = std::min(sel_start_, text_.size());
    sel_length_ = std::min(sel_length_, text_.size() - sel_start_);
    if (on_change) on_change();
}

// ---- Button ----

void Button::set_caption(TextArg t) {
    if (caption_ == t.v) return;
    caption_ = std::string(t.v);
    changed(Change::text);
}

char Button::accelerator() const {
    for (std::size_t i = 0; i + 1 < caption_.size(); ++i) {
        if (caption_[i] != '&') continue;
        if (caption_[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(base::cp1252_upper(static_cast<unsigned char>(caption_[i + 1])));
    }
    return 0;
}

void Button::set_kind(ButtonKind k) {
    kind_ = k;
    default_ = k == ButtonKind::ok;
    cancel_ = k == ButtonKind::cancel || k == ButtonKind::no;
    switch (k) {
        case ButtonKind::ok: modal_result_ = mr::ok; break;
        case ButtonKind::cancel: modal_result_ = mr::cancel; break;
        case ButtonKind::no: modal_result_ = mr::no; break;
        default: modal_result_ = mr::none; break;
    }
    changed(Change::layout);
}

void Button::click() {
    Form& f = form();
    if (kind_ != ButtonKind::close) f.set_modal_result(modal_result_);
    if (on_click) on_click();
    if (kind_ == ButtonKind::close) f.close();
}

bool Button::press() {
    if (!can_focus()) return false;
    set_focus();
    click();
    return true;
}

// ---- RadioGroup ----

void RadioGroup::set_caption(TextArg t) {
    caption_ = std::string(t.v);
    changed(Change::text);
}

void RadioGroup::add_item(TextArg t) {
    items_.emplace_back(t.v);
    changed(Change::items);
}

void RadioGroup::clear_items() {
    items_.clear();
    item_index_ = -1;
    changed(Change::items);
}

void RadioGroup::set_item_index(int i) {
    if (i < -1 || i >= static_cast<int>(items_.size())) i = -1;
    if (i == item_index_) return;
    item_index_ = i;
    changed(Change::value);
    if (on_click) on_click();
}

bool RadioGroup::pick(int i) {
    if (!can_focus() || i < 0 || i >= static_cast<int>(items_.size())) return false;
    set_focus();
    set_item_index(i);
    return true;
}

Rect RadioGroup::item_rect(int i) const {
    // Items share the height below the title evenly, as the group lays them out.
    int n = std::max<int>(1, static_cast<int>(items_.size()));
    int tm = font().height + 2;
    int room = height() - tm - 5;
    int each = std::max(1, room / n);
    int top_margin = tm + 1 + (room % n) / 2;
    return {left() + 8, top() + top_margin + i * each, width() - 16, each};
}

// ---- ProgressBar ----

void ProgressBar::set_range(int min, int max) {
    min_ = min;
    max_ = std::max(min, max);
    position_ = std::clamp(position_, min_, max_);
    changed(Change::value);
}

void ProgressBar::set_position(int p) {
    p = std::clamp(p, min_, max_);
    if (p == position_) return;
    position_ = p;
    changed(Change::value);
}

// ---- Timer ----

Timer::Timer(Form& form, std::string name) : Control(form, std::move(name), ControlKind::timer) {
    set_tab_stop(false);
    started_at_ = form.app().tick_count();
}

void Timer::set_interval(std::uint32_t ms) {
    interval_ = ms;
    started_at_ = form().app().tick_count();
    changed(Change::timer);
}

void Timer::set_enabled(bool on) {
    if (on == enabled()) return;
    started_at_ = form().app().tick_count();
    Control::set_enabled(on);
    changed(Change::timer);
}

void Timer::fire() {
    started_at_ = form().app().tick_count();
    if (on_timer) on_timer();
}

// ---- StringGrid ----

StringGrid::StringGrid(Form& form, std::string name) : Control(form, std::move(name), ControlKind::string_grid) {
    cells_.assign(static_cast<std::size_t>(row_count_), std::vector<std::string>(static_cast<std::size_t>(col_count_)));
    col_widths_.assign(static_cast<std::size_t>(col_count_), default_col_width_);
    set_color(colors::window);
}

void StringGrid::set_col_count(int n) {
    n = std::max(1, n);
    col_count_ = n;
    for (auto& r : cells_) r.resize(static_cast<std::size_t>(n));
    col_widths_.resize(static_cast<std::size_t>(n), default_col_width_);
    col_ = std::clamp(col_, std::min(fixed_cols_, n - 1), n - 1);
    changed(Change::layout);
}

void StringGrid::set_row_count(int n) {
    n = std::max(1, n);
    row_count_ = n;
    cells_.resize(static_cast<std::size_t>(n), std::vector<std::string>(static_cast<std::size_t>(col_count_)));
    row_ = std::clamp(row_, std::min(fixed_rows_, n - 1), n - 1);
    top_row_ = std::clamp(top_row_, std::min(fixed_rows_, n - 1), n - 1);
    changed(Change::layout);
}

const std::string& StringGrid::cell(int col, int row) const {
    static const std::string empty;
    if (row < 0 || row >= row_count_ || col < 0 || col >= col_count_) return empty;
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

void StringGrid::set_cell(int col, int row, TextArg t) {
    if (row < 0 || row >= row_count_ || col < 0 || col >= col_count_) return;
    cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = std::string(t.v);
    changed(Change::cells);
}

int StringGrid::col_width(int col) const {
    if (col < 0 || col >= col_count_) return 0;
    return col_widths_[static_cast<std::size_t>(col)];
}

void StringGrid::set_col_width(int col, int w) {
    if (col < 0 || col >= col_count_) return;
    col_widths_[static_cast<std::size_t>(col)] = w;
    changed(Change::layout);
}

void StringGrid::set_default_col_width(int w) {
    default_col_width_ = w;
    std::fill(col_widths_.begin(), col_widths_.end(), w);
    changed(Change::layout);
}

void StringGrid::set_row(int r) {
    r = std::clamp(r, std::min(fixed_rows_, row_count_ - 1), row_count_ - 1);
    row_ = r;
    scroll_into_view();
    changed(Change::value);
}

void StringGrid::set_col(int c) {
    col_ = std::clamp(c, std::min(fixed_cols_, col_count_ - 1), col_count_ - 1);
    changed(Change::value);
}

void StringGrid::set_top_row(int r) {
    top_row_ = std::clamp(r, std::min(fixed_rows_, row_count_ - 1), row_count_ - 1);
    changed(Change::value);
}

void StringGrid::set_scroll_x(int x) {
    scroll_x_ = std::clamp(x, 0, max_scroll_x());
    changed(Change::value);
}

int StringGrid::total_width() const {
    int w = 0;
    for (int c = 0; c < col_count_; ++c) w += col_width(c) + grid_line_width();
    return w;
}

int StringGrid::client_width() const {
    bool vbar = scroll_bars_ == ScrollBars::vertical || scroll_bars_ == ScrollBars::both;
    return std::max(0, width() - 4 - (vbar ? 17 : 0));
}

int StringGrid::max_scroll_x() const { return std::max(0, total_width() - client_width()); }

void StringGrid::scroll_into_view() {
    int vis = std::max(1, visible_row_count());
    if (row_ < top_row_) top_row_ = row_;
    else if (row_ >= top_row_ + vis) top_row_ = row_ - vis + 1;
    top_row_ = std::max(top_row_, std::min(fixed_rows_, row_count_ - 1));
}

int StringGrid::visible_row_count() const {
    int lw = grid_line_width();
    bool hbar = scroll_bars_ == ScrollBars::horizontal || scroll_bars_ == ScrollBars::both;
    int client = height() - 4 - (hbar ? 17 : 0) - fixed_rows_ * (default_row_height_ + lw);
    int n = client / std::max(1, default_row_height_ + lw);
    return std::max(0, n);
}

Rect StringGrid::cell_rect(int col, int row) const {
    if (col < 0 || col >= col_count_ || row < 0 || row >= row_count_) return {};
    int lw = grid_line_width();
    int rh = default_row_height_;
    int y;
    if (row < fixed_rows_) {
        y = row * (rh + lw);
    } else {
        if (row < top_row_) return {};
        y = fixed_rows_ * (rh + lw) + (row - top_row_) * (rh + lw);
    }
    if (y >= height()) return {};
    int x = -scroll_x_;
    for (int c = 0; c < col; ++c) x += col_width(c) + lw;
    if (x >= width() || x + col_width(col) <= 0) return {};
    return {x, y, col_width(col), rh};
}

DrawState StringGrid::draw_state(int col, int row) const {
    DrawState s;
    s.fixed = row < fixed_rows_ || col < fixed_cols_;
    if (!s.fixed) {
        s.selected = row_select_ ? row == row_ : (row == row_ && col == col_);
        s.focused = row == row_ && col == col_ && focused();
    }
    return s;
}

Canvas& StringGrid::canvas() {
    static RecordingCanvas idle;  // outside painting: drawing goes nowhere
    return canvas_ ? *canvas_ : idle;
}

void StringGrid::paint(Canvas& c) {
    Canvas* saved = canvas_;
    canvas_ = &c;
    c.font = font();
    c.brush = color();
    auto paint_cell = [&](int col, int row) {
        Rect r = cell_rect(col, row);
        if (r.width <= 0 || r.height <= 0) return;
        c.cell_col = col;
        c.cell_row = row;
        DrawState st = draw_state(col, row);
        // The grid prepares the tools for every cell; its handler may change them.
        if (st.fixed) {
            c.brush = fixed_color_;
        } else if (st.selected) {
            c.brush = colors::highlight;
            c.font.color = colors::highlight_text;
        } else {
            c.brush = color();
        }
        if (default_drawing_ || !on_draw_cell) {
            c.fill_rect(r);
            c.text_out(r.left + 2, r.top + 2, cell(col, row));
        }
        if (on_draw_cell) on_draw_cell(col, row, r, st);
    };
    for (int row = 0; row < std::min(fixed_rows_, row_count_); ++row)
        for (int col = 0; col < col_count_; ++col) paint_cell(col, row);
    for (int row = top_row_; row < row_count_; ++row) {
        bool shown = false;
        for (int col = 0; col < col_count_ && !shown; ++col) shown = cell_rect(col, row).height > 0;
        if (!shown) break;
        for (int col = 0; col < col_count_; ++col) paint_cell(col, row);
    }
    c.cell_col = c.cell_row = -1;
    canvas_ = saved;
}

void StringGrid::user_click(int col, int row) {
    if (!can_focus()) return;
    set_focus();
    if (row < fixed_rows_ || col < fixed_cols_ || row >= row_count_ || col >= col_count_) return;
    set_col(col);
    set_row(row);
}

void StringGrid::user_dbl_click() {
    if (on_dbl_click) on_dbl_click();
}

void StringGrid::user_wheel(bool down) {
    bool handled = false;
    if (down && on_mouse_wheel_down) on_mouse_wheel_down(handled);
    if (!down && on_mouse_wheel_up) on_mouse_wheel_up(handled);
    if (!handled) set_row(row_ + (down ? 1 : -1));
}

bool StringGrid::nav_key(std::uint16_t key) {
    int page = std::max(1, visible_row_count());
    switch (key) {
        case vk::up: set_row(row_ - 1); return true;
        case vk::down: set_row(row_ + 1); return true;
        case vk::prior: set_row(row_ - page); return true;
        case vk::next: set_row(row_ + page); return true;
        case vk::home: set_row(fixed_rows_); return true;
        case vk::end: set_row(row_count_ - 1); return true;
        case vk::left:
            if (!row_select_) set_col(col_ - 1);
            return true;
        case vk::right:
            if (!row_select_) set_col(col_ + 1);
            return true;
        default: return false;
    }
}

}  // namespace forms
