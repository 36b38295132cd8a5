// The controls of the window model. A control is a member of its window
// class and registers itself with the form given to its constructor:
//     forms::Button button_ok{*this, "button_ok"};
// Property setters tell the backend what changed; texts are code page 1252.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/canvas.h"
#include "forms/picture.h"
#include "forms/types.h"

namespace forms {

class Form;

enum class ControlKind { label, edit, button, radio_group, static_text, picture, progress_bar, timer, string_grid };
const char* control_kind_name(ControlKind k);

// What changed, for the backend's view of a control.
enum class Change { bounds, enabled, visible, text, font, color, items, value, cells, image, timer, layout };

class Control {
public:
    Control(Form& form, std::string name, ControlKind kind);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Form& form() const { return *form_; }
    const std::string& name() const { return name_; }
    ControlKind kind() const { return kind_; }

    // Place in the client area of the form, in pixels.
    const Rect& bounds() const { return bounds_; }
    void set_bounds(int left, int top, int width, int height);
    void set_bounds(const Rect& r) { set_bounds(r.left, r.top, r.width, r.height); }
    int left() const { return bounds_.left; }
    int top() const { return bounds_.top; }
    int width() const { return bounds_.width; }
    int height() const { return bounds_.height; }
    void set_left(int v) { set_bounds(v, bounds_.top, bounds_.width, bounds_.height); }
    void set_top(int v) { set_bounds(bounds_.left, v, bounds_.width, bounds_.height); }
    void set_width(int v) { set_bounds(bounds_.left, bounds_.top, v, bounds_.height); }
    void set_height(int v) { set_bounds(bounds_.left, bounds_.top, bounds_.width, v); }

    bool enabled() const { return enabled_; }
    virtual void set_enabled(bool on);
    bool visible() const { return visible_; }
    void set_visible(bool on);

    // Tab position among the form's controls; controls without one follow in
    // creation order after those that have one.
    int tab_order() const { return tab_order_; }
    void set_tab_order(int pos);
    bool tab_stop() const { return tab_stop_; }
    void set_tab_stop(bool on) { tab_stop_ = on; }
    // Takes the keyboard focus by its kind (edit, button, radio group, grid, static text).
    bool focusable() const;
    // Focusable, enabled and visible (the form itself may be hidden).
    bool can_focus() const;
    bool focused() const;
    // Gives this control the focus (the form's active control).
    void set_focus();

    // The control's font: the form's until set here.
    const Font& font() const;
    void set_font(const Font& f);
    void set_font_color(Color c);
    void set_font_style(bool bold, bool italic = false, bool strike_out = false);
    void set_font_face(TextArg name, int pixel_height);
    bool parent_font() const { return parent_font_; }

    // Background colour; `transparent` (labels, pictures) shows the form's.
    Color color() const { return color_; }
    void set_color(Color c);
    bool has_color() const { return has_color_; }

    // Creation position within the form (0, 1, ...).
    int creation_index() const { return creation_index_; }

    // Backend data (a window handle on Windows).
    void* peer = nullptr;

protected:
    void changed(Change what);

private:
    friend class Form;
    Form* form_;
    std::string name_;
    ControlKind kind_;
    Rect bounds_;
    bool enabled_ = true;
    bool visible_ = true;
    int tab_order_ = -1;
    bool tab_stop_ = true;
    int creation_index_ = 0;
    bool parent_font_ = true;
    Font font_;
    Color color_ = colors::button_face;
    bool has_color_ = false;
};

// A text on the form. Labels marked as status lines are written to the
// headless transcript on every change.
class Label : public Control {
public:
    Label(Form& form, std::string name) : Control(form, std::move(name), ControlKind::label) {}
    const std::string& text() const { return text_; }
    void set_text(TextArg t);
    void set_caption(TextArg t) { set_text(t); }
    const std::string& caption() const { return text_; }

    Alignment alignment() const { return alignment_; }
    void set_alignment(Alignment a) { alignment_ = a; changed(Change::layout); }
    VAlignment layout() const { return layout_; }
    void set_layout(VAlignment v) { layout_ = v; changed(Change::layout); }
    bool word_wrap() const { return word_wrap_; }
    void set_word_wrap(bool on) { word_wrap_ = on; changed(Change::layout); }
    bool auto_size() const { return auto_size_; }
    void set_auto_size(bool on) { auto_size_ = on; changed(Change::layout); }
    bool transparent() const { return transparent_; }
    void set_transparent(bool on) { transparent_ = on; changed(Change::color); }
    bool status_line() const { return status_line_; }
    void set_status_line(bool on) { status_line_ = on; }

private:
    std::string text_;
    Alignment alignment_ = Alignment::left;
    VAlignment layout_ = VAlignment::top;
    bool word_wrap_ = false;
    bool auto_size_ = false;
    bool transparent_ = true;
    bool status_line_ = false;
};

// A framed, multi-line text (help window).
class StaticText : public Control {
public:
    StaticText(Form& form, std::string name) : Control(form, std::move(name), ControlKind::static_text) {}
    const std::string& text() const { return text_; }
    void set_text(TextArg t);
    void set_caption(TextArg t) { set_text(t); }
    const std::string& caption() const { return text_; }
    Alignment alignment() const { return alignment_; }
    void set_alignment(Alignment a) { alignment_ = a; changed(Change::layout); }

private:
    std::string text_;
    Alignment alignment_ = Alignment::left;
};

enum class CharCase { normal, upper };

// One-line edit field.
class Edit : public Control {
public:
    Edit(Form& form, std::string name) : Control(form, std::move(name), ControlKind::edit) {}
    const std::string& text() const { return text_; }
    // Sets the text as the program does: no case conversion and no cut at the
    // max length (which limits typing only); the caret goes to the start.
    void set_text(TextArg t);
    // 0: no limit.
    std::size_t max_length() const { return max_length_; }
    void set_max_length(std::size_t n);
    CharCase char_case() const { return char_case_; }
    void set_char_case(CharCase c);
    bool hide_selection() const { return hide_selection_; }
    void set_hide_selection(bool on) { hide_selection_ = on; changed(Change::layout); }
    // Selection (0-based start, length); focusing the field selects all.
    std::size_t sel_start() const { return sel_start_; }
    std::size_t sel_length() const { return sel_length_; }
    void set_selection(std::size_t start, std::size_t length);
    void select_all() { set_selection(0, text_.size()); }

    std::function<void()> on_change;

    // What a typed character does: replaces the selection, upper case when
    // asked, refused beyond the max length. Backspace (8) deletes.
    void type_char(char c);
    // Caret keys (left, right, home, end, delete) as the user presses them.
    void edit_key(std::uint16_t key, bool shift);
    // The text as a native field reports it after the user changed it.
    void text_from_user(std::string_view t);

private:
    void replace_selection(std::string_view with);
    std::string text_;
    std::size_t max_length_ = 0;
    CharCase char_case_ = CharCase::normal;
    bool hide_selection_ = true;
    std::size_t sel_start_ = 0;
    std::size_t sel_length_ = 0;
};

// Bitmap button kinds; the kind presets the roles and the modal result:
// ok → default role, result ok; cancel → cancel role, result cancel;
// no → cancel role (Esc answers no), result no; help → none;
// close → closes the form; plain (custom) → none.
enum class ButtonKind { plain, ok, cancel, no, help, close };

class Button : public Control {
public:
    Button(Form& form, std::string name) : Control(form, std::move(name), ControlKind::button) {}
    const std::string& caption() const { return caption_; }
    // "&" marks the access key; "&&" is a literal ampersand.
    void set_caption(TextArg t);
    // The access key (upper case), 0 when none.
    char accelerator() const;

    ButtonKind button_kind() const { return kind_; }
    void set_kind(ButtonKind k);
    bool is_default() const { return default_; }
    void set_default(bool on) { default_ = on; changed(Change::layout); }
    bool is_cancel() const { return cancel_; }
    void set_cancel(bool on) { cancel_ = on; }
    ModalResult modal_result() const { return modal_result_; }
    void set_modal_result(ModalResult r) { modal_result_ = r; }
    const Image& glyph() const { return glyph_; }
    void set_glyph(const Image& g) { glyph_ = g; changed(Change::image); }

    std::function<void()> on_click;

    // A click as the program makes it: the form's modal result becomes the
    // button's (before the handler, so the handler may clear it), then the
    // handler runs; a close button then closes the form.
    void click();
    // A click by the user: only while the button can take the focus.
    bool press();

private:
    std::string caption_;
    ButtonKind kind_ = ButtonKind::plain;
    bool default_ = false;
    bool cancel_ = false;
    ModalResult modal_result_ = mr::none;
    Image glyph_;
};

class RadioGroup : public Control {
public:
    RadioGroup(Form& form, std::string name) : Control(form, std::move(name), ControlKind::radio_group) {}
    const std::string& caption() const { return caption_; }
    void set_caption(TextArg t);
    const std::vector<std::string>& items() const { return items_; }
    void add_item(TextArg t);
    void clear_items();
    // -1: nothing selected.
    int item_index() const { return item_index_; }
    // Selects as the program does; OnClick runs when the index changes.
    void set_item_index(int i);

    std::function<void()> on_click;

    // A click on item i by the user.
    bool pick(int i);
    // The rectangle of item i in form client coordinates.
    Rect item_rect(int i) const;

private:
    std::string caption_;
    std::vector<std::string> items_;
    int item_index_ = -1;
};

enum class Scaling { none, stretch, proportional };

class Picture : public Control {
public:
    Picture(Form& form, std::string name) : Control(form, std::move(name), ControlKind::picture) {}
    const Image& image() const { return image_; }
    void set_image(const Image& i) { image_ = i; changed(Change::image); }
    Scaling scaling() const { return scaling_; }
    void set_scaling(Scaling s) { scaling_ = s; changed(Change::image); }
    bool transparent() const { return transparent_; }
    void set_transparent(bool on) { transparent_ = on; changed(Change::image); }
    bool center() const { return center_; }
    void set_center(bool on) { center_ = on; changed(Change::image); }

private:
    Image image_;
    Scaling scaling_ = Scaling::none;
    bool transparent_ = false;
    bool center_ = false;
};

class ProgressBar : public Control {
public:
    ProgressBar(Form& form, std::string name) : Control(form, std::move(name), ControlKind::progress_bar) {}
    int min() const { return min_; }
    int max() const { return max_; }
    int position() const { return position_; }
    void set_range(int min, int max);
    // Kept within the range.
    void set_position(int p);

private:
    int min_ = 0, max_ = 100, position_ = 0;
};

// A timer fires OnTimer every `interval` milliseconds while enabled, also
// while its form is hidden, from any message loop of the application.
class Timer : public Control {
public:
    Timer(Form& form, std::string name);
    std::uint32_t interval() const { return interval_; }
    void set_interval(std::uint32_t ms);
    void set_enabled(bool on) override;

    std::function<void()> on_timer;

    // Tick count at which the interval last restarted (enabling, a new
    // interval, or a tick).
    std::uint32_t started_at() const { return started_at_; }
    // Runs one tick: restarts the interval, then the handler.
    void fire();

private:
    std::uint32_t interval_ = 1000;
    std::uint32_t started_at_ = 0;
};

enum class ScrollBars { none, horizontal, vertical, both };

struct DrawState {
    bool selected = false;
    bool focused = false;
    bool fixed = false;
};

// A grid of texts, drawn by the program (OnDrawCell) or by default.
class StringGrid : public Control {
public:
    StringGrid(Form& form, std::string name);

    int col_count() const { return col_count_; }
    void set_col_count(int n);
    int row_count() const { return row_count_; }
    void set_row_count(int n);
    int fixed_rows() const { return fixed_rows_; }
    void set_fixed_rows(int n) { fixed_rows_ = n; changed(Change::layout); }
    int fixed_cols() const { return fixed_cols_; }
    void set_fixed_cols(int n) { fixed_cols_ = n; changed(Change::layout); }

    const std::string& cell(int col, int row) const;
    void set_cell(int col, int row, TextArg t);

    int col_width(int col) const;
    void set_col_width(int col, int w);
    int default_col_width() const { return default_col_width_; }
    void set_default_col_width(int w);
    int default_row_height() const { return default_row_height_; }
    void set_default_row_height(int h) { default_row_height_ = h; changed(Change::layout); }

    // Current cell; with row selection the whole row is selected.
    int row() const { return row_; }
    void set_row(int r);
    int col() const { return col_; }
    void set_col(int c);
    int top_row() const { return top_row_; }
    void set_top_row(int r);
    // Horizontal scroll position in pixels (0: the first column at the left edge).
    int scroll_x() const { return scroll_x_; }
    void set_scroll_x(int x);
    // Width of all columns (with their lines) and the most the grid scrolls sideways.
    int total_width() const;
    int max_scroll_x() const;

    bool row_select() const { return row_select_; }
    void set_row_select(bool on) { row_select_ = on; changed(Change::layout); }
    bool grid_lines() const { return grid_lines_; }
    void set_grid_lines(bool on) { grid_lines_ = on; changed(Change::layout); }
    int grid_line_width() const { return grid_lines_ ? 1 : 0; }
    bool default_drawing() const { return default_drawing_; }
    void set_default_drawing(bool on) { default_drawing_ = on; }
    ScrollBars scroll_bars() const { return scroll_bars_; }
    void set_scroll_bars(ScrollBars s) { scroll_bars_ = s; changed(Change::layout); }
    Color fixed_color() const { return fixed_color_; }

    // Cell rectangle in grid client coordinates (the top-left of the grid is
    // 0,0), shifted by the horizontal scroll position; an empty rectangle
    // when the cell is scrolled out of view.
    Rect cell_rect(int col, int row) const;
    // Non-fixed rows that fit fully into the grid's height.
    int visible_row_count() const;
    // Client width without the border and a vertical scroll bar.
    int client_width() const;

    std::function<void(int col, int row, const Rect& rect, DrawState state)> on_draw_cell;
    std::function<void()> on_dbl_click;
    std::function<void(KeyEvent&)> on_key_down;
    std::function<void(char&)> on_key_press;
    std::function<void(bool& handled)> on_mouse_wheel_down;
    std::function<void(bool& handled)> on_mouse_wheel_up;

    // The canvas OnDrawCell draws on, valid during painting.
    Canvas& canvas();
    // Paints every visible cell on `c` (OnDrawCell or the default drawing).
    void paint(Canvas& c);
    DrawState draw_state(int col, int row) const;

    // User input: a click on (col, row), a double click, the wheel,
    // the navigation keys (up, down, prior, next, home, end).
    void user_click(int col, int row);
    void user_dbl_click();
    void user_wheel(bool down);
    bool nav_key(std::uint16_t key);

private:
    void scroll_into_view();
    int col_count_ = 5, row_count_ = 5;
    int fixed_rows_ = 1, fixed_cols_ = 1;
    std::vector<std::vector<std::string>> cells_;  // [row][col]
    std::vector<int> col_widths_;
    int default_col_width_ = 64;
    int default_row_height_ = 24;
    int row_ = 1, col_ = 1, top_row_ = 1;
    int scroll_x_ = 0;
    bool row_select_ = false;
    bool grid_lines_ = true;
    bool default_drawing_ = true;
    ScrollBars scroll_bars_ = ScrollBars::both;
    Color fixed_color_ = colors::button_face;
    Canvas* canvas_ = nullptr;
};

}  // namespace forms
