// Behaviour of single controls under the user's hands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/forms.h"
#include "forms/headless/headless.h"

namespace {

using forms::headless::Session;

struct EditForm : forms::Form {
    explicit EditForm(forms::Application& app) : Form(app, "Tedit") {
        ok.set_kind(forms::ButtonKind::ok);
        ok.on_click = [this] { seen = Edit1.text(); };
    }
    forms::Edit Edit1{*this, "Edit1"};
    forms::Button ok{*this, "ok"};
    std::string seen;
};

TEST(EditField, TypingFollowsCaseLimitAndSelection) {
    struct Case {
        const char* name;
        std::string initial;
        std::size_t max_length;
        bool upper;
        std::string typed;  // code page 1252
        std::string result;
    };
    const std::vector<Case> cases = {
        {"focus selects all, typing replaces", "C", 0, true, "d", "D"},
        {"letters upper case", "", 0, true, "abc1", "ABC1"},
        {"umlauts upper case, sharp s stays", "", 0, true, "\xE4\xF6\xDF", "\xC4\xD6\xDF"},
        {"no conversion unless asked", "", 0, false, "aB", "aB"},
        {"max length stops typing", "", 4, true, "abcdef", "ABCD"},
        {"a full field still takes a replacing key", "ABCD", 4, false, "x", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        EditForm f(s.app);
        f.Edit1.set_text(c.initial);
        f.Edit1.set_max_length(c.max_length);
        f.Edit1.set_char_case(c.upper ? forms::CharCase::upper : forms::CharCase::normal);
        s.user().type("Edit1", c.typed).enter();
        EXPECT_EQ(s.app.show_modal(f), forms::mr::ok);
        EXPECT_EQ(f.seen, c.result);
    }
}

TEST(EditField, ProgramTextIsNeitherCutNorConvertedAndKeysEditIt) {
    Session s;
    EditForm f(s.app);
    f.Edit1.set_max_length(2);
    f.Edit1.set_char_case(forms::CharCase::upper);
    f.Edit1.set_text("abc");
    EXPECT_EQ(f.Edit1.text(), "abc");
    // "abc": End, Back → "ab"; Left, Del → "a"; x typed at the end, upper case, within the limit.
    s.user().click("Edit1").key(forms::vk::end).key(forms::vk::back).key(forms::vk::left).key(forms::vk::del);
    s.user().letter('x').letter('y').enter();
    s.app.show_modal(f);
    EXPECT_EQ(f.seen, "aX");
}

struct Chooser : forms::Form {
    explicit Chooser(forms::Application& app) : Form(app, "Tsetupzeiglwsfrm") {
        set_border_style(forms::BorderStyle::single_no_buttons);
        RadioGroup1.set_tab_order(1);
        button_ok.set_tab_order(0);
        button_ok.set_kind(forms::ButtonKind::close);
        button_ok.set_enabled(false);
        RadioGroup1.on_click = [this] {
            picked.push_back(RadioGroup1.item_index());
            button_ok.set_enabled(true);
        };
        on_activate = [this] {
            for (const char* d : {"D   ", "F   "}) RadioGroup1.add_item(d);
        };
    }
    forms::RadioGroup RadioGroup1{*this, "RadioGroup1"};
    forms::Button button_ok{*this, "button_ok"};
    std::vector<int> picked;
};

TEST(RadioGroup, PickingEnablesTheOnlyWayOut) {
    Session s;
    Chooser c(s.app);
    // The close box does not exist, the button is disabled: both are ignored.
    s.user().close().click("button_ok").pick("RadioGroup1", 1).key(forms::vk::up).click("button_ok");
    EXPECT_EQ(s.app.show_modal(c), forms::mr::cancel);
    EXPECT_EQ(c.picked, (std::vector<int>{1, 0}));
    EXPECT_TRUE(s.transcript().contains("> close (ignored: no close box)"));
    EXPECT_TRUE(s.transcript().contains("  radio RadioGroup1 \"\" items \"D   \" \"F   \" index -1"));
}

struct Table : forms::Form {
    explicit Table(forms::Application& app) : Form(app, "Tbtabfrm") {
        tab.set_bounds(16, 48, 400, 200);
        tab.set_col_count(2);
        tab.set_row_count(6);
        tab.set_fixed_cols(0);
        tab.set_row_select(true);
        tab.set_default_drawing(false);
        tab.set_default_row_height(20);
        tab.set_grid_lines(false);
        for (int r = 0; r < 6; ++r) tab.set_cell(0, r, "row" + std::to_string(r));
        set_key_preview(true);
        on_key_press = [this](char& ch) {
            if (ch == '\r') {
                chosen = tab.row();
                ch = 0;
                close();
            }
        };
        tab.on_dbl_click = [this] {
            chosen = tab.row();
            close();
        };
        tab.on_mouse_wheel_down = [](bool& handled) { handled = true; };
    }
    forms::StringGrid tab{*this, "tab"};
    int chosen = -1;
};

TEST(StringGrid, ARowIsChosenByEnterOrDoubleClick) {
    struct Case {
        int row;
        bool dbl;
    };
    for (const Case c : {Case{3, false}, Case{5, true}, Case{1, false}}) {
        SCOPED_TRACE(c.row);
        Session s;
        Table t(s.app);
        s.user().choose_row("tab", c.row, c.dbl);
        s.app.show_modal(t);
        EXPECT_EQ(t.chosen, c.row);
    }
}

TEST(StringGrid, WheelHandledByTheWindowDoesNotMoveTheSelection) {
    Session s;
    Table t(s.app);
    t.tab.set_row(2);
    t.tab.user_wheel(true);  // handled: stays
    EXPECT_EQ(t.tab.row(), 2);
    t.tab.user_wheel(false);  // not handled: the grid moves up
    EXPECT_EQ(t.tab.row(), 1);
}

TEST(StringGrid, SelectedRowGetsSelectionColoursAndTheFontColourCarriesOver) {
    Session s;
    Table t(s.app);
    t.tab.set_row(2);
    struct Seen {
        int col, row;
        forms::Color brush, text;
        bool selected;
    };
    std::vector<Seen> seen;
    t.tab.on_draw_cell = [&](int col, int row, const forms::Rect& r, forms::DrawState st) {
        forms::Canvas& cv = t.tab.canvas();
        seen.push_back({col, row, cv.brush, cv.font.color, st.selected});
        if (row == 1 && col == 0) cv.font.color = forms::colors::red;  // row 1 sets red once
        cv.fill_rect(r);
    };
    forms::RecordingCanvas canvas;
    t.tab.paint(canvas);
    // Rows 0 (fixed) to 5 fit (200 px high, 20 px rows), two columns each.
    ASSERT_EQ(seen.size(), 12u);
    auto at = [&](int col, int row) {
        for (const auto& x : seen)
            if (x.col == col && x.row == row) return x;
        ADD_FAILURE() << "cell " << col << "," << row << " not drawn";
        return Seen{};
    };
    EXPECT_TRUE(at(0, 2).selected);
    EXPECT_EQ(at(0, 2).brush, forms::colors::highlight);
    EXPECT_EQ(at(0, 2).text, forms::colors::highlight_text);
    EXPECT_EQ(at(1, 1).brush, forms::colors::window);
    EXPECT_EQ(at(1, 1).text, forms::colors::red);  // left as the cell before set it
    EXPECT_EQ(at(0, 0).brush, t.tab.fixed_color());
    EXPECT_EQ(canvas.ops.size(), 12u);
}

TEST(StringGrid, CellRectanglesFollowWidthsAndTopRow) {
    Session s;
    Table t(s.app);
    t.tab.set_col_width(0, 100);
    t.tab.set_col_width(1, 50);
    t.tab.set_top_row(3);
    EXPECT_EQ(t.tab.cell_rect(1, 0), (forms::Rect{100, 0, 50, 20}));
    EXPECT_EQ(t.tab.cell_rect(0, 3), (forms::Rect{0, 20, 100, 20}));
    EXPECT_EQ(t.tab.cell_rect(0, 2), forms::Rect{});  // scrolled out above
    t.tab.set_grid_lines(true);
    EXPECT_EQ(t.tab.cell_rect(1, 4), (forms::Rect{101, 42, 50, 20}));
}

}  // namespace

namespace {

TEST(StringGrid, SidewaysScrollingShiftsTheCellsUpToTheLastColumn) {
    Session s;
    Table t(s.app);
    t.tab.set_bounds(0, 0, 200, 200);
    t.tab.set_col_width(0, 150);
    t.tab.set_col_width(1, 150);
    struct Case {
        forms::ScrollBars bars;
        int ask, got;
    };
    // The client is 4 pixels narrower than the grid (its sunken edge) and a
    // vertical bar takes 17 more: 300 pixels of columns in 196 or 179.
    const Case cases[] = {{forms::ScrollBars::horizontal, 50, 50},
                          {forms::ScrollBars::horizontal, 500, 104},
                          {forms::ScrollBars::both, 500, 121},
                          {forms::ScrollBars::both, -5, 0}};
    for (const Case& c : cases) {
        t.tab.set_scroll_bars(c.bars);
        t.tab.set_scroll_x(c.ask);
        EXPECT_EQ(t.tab.scroll_x(), c.got);
        EXPECT_EQ(t.tab.cell_rect(0, 0).left, -c.got);
        EXPECT_EQ(t.tab.cell_rect(1, 1).left, 150 - c.got);
    }
    t.tab.set_scroll_x(0);
    t.tab.set_col_width(0, 40);
    t.tab.set_col_width(1, 300);
    t.tab.set_scroll_x(50);
    EXPECT_EQ(t.tab.cell_rect(0, 1), forms::Rect{});  // scrolled out to the left
    EXPECT_EQ(t.tab.cell_rect(1, 1).left, -10);
}

}  // namespace
