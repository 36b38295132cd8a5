// The table view: sizing from the work area, the texts of the grid, the
// colours and styles of each drawn row, choosing a row, and the ways out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/btab.h"
#include "common/table_files.h"
#include "tests/common/dialog_fixture.h"

namespace common::testing {
namespace {

namespace fs = std::filesystem;

struct RowSpec {
    std::string text;
    std::string fg = "1", bg = "4";
    bool struck = false, italic = false;
};

class TableView : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        load_test_catalogue(true);
        st().program_drive = "C:";
        st().backup_window_title = "Einlesen";
    }
    void work_area(int w, int h) { session().backend.set_work_area({0, 0, w, h}); }
    // A table of `rows` rows whose text is "Zeile N"; keys 100 + N.
    void make_table(std::uint8_t width, const TableSeparators& seps, const std::vector<RowSpec>& rows,
                    const std::string& heading = "Kopf") {
        open_table(ctx(), width, seps, base::ShortString<164>(heading));
        std::int32_t key = 100;
        for (const RowSpec& r : rows) {
            new_table_row(ctx());
            put_row_text(ctx(), 1, base::ShortString<164>(r.text));
            auto& row = st().table_row;
            row.text_color.assign(r.fg);
            row.back_color.assign(r.bg);
            row.struck_out = r.struck;
            row.italic = r.italic;
            row.key = ++key;
            append_table_row(ctx(), 201);
        }
    }
    static std::vector<RowSpec> numbered(int n) {
        std::vector<RowSpec> v;
        for (int i = 1; i <= n; ++i) v.push_back({"Zeile " + std::to_string(i)});
        return v;
    }
    static TableSeparators columns_of_40(int n) {
        TableSeparators s{};
        for (int i = 0; i + 1 < n; ++i) s[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(41 * (i + 1));
        return s;
    }
    std::string work_file(int level) const { return root_ + "/c/WKORVELTD/bbb" + std::to_string(level); }
};

// ---- sizing ----

TEST_F(TableView, SizesItselfToTheWorkAreaAndTheTable) {
    struct Case {
        const char* what;
        int wa_w, wa_h, rows, columns, chosen;
        // expected
        int visible, form_w, form_h, grid_l, grid_w, grid_h, top;
        forms::ScrollBars bars;
        int grid_w_after_paint;
    };
    using SB = forms::ScrollBars;
    // The headless frame adds 6 x 25 to the 790 x 545 client of the design.
    const Case cases[] = {
        {"three rows fit", 1024, 740, 3, 1, 1, 4, 796, 284, 196, 404, 88, 1, SB::none, 404},
        {"29 rows still fit", 1024, 740, 29, 1, 1, 30, 796, 730, 196, 404, 634, 1, SB::none, 404},
        {"30 rows need the bar", 1024, 740, 30, 1, 1, 30, 796, 730, 186, 424, 634, 1, SB::vertical, 424},
        {"many rows, first chosen", 1024, 400, 40, 1, 1, 14, 796, 394, 186, 424, 298, 1, SB::vertical, 424},
        {"many rows, last chosen", 1024, 400, 40, 1, 40, 14, 796, 394, 186, 424, 298, 29, SB::vertical, 424},
        {"many rows, middle chosen", 1024, 400, 40, 1, 20, 14, 796, 394, 186, 424, 298, 20, SB::vertical, 424},
        {"low work area", 1024, 200, 10, 1, 1, 4, 796, 284, 186, 424, 88, 1, SB::vertical, 424},
        {"wide, few rows", 1024, 740, 3, 3, 1, 4, 1006, 284, 2, 972, 88, 1, SB::none, 972},
        {"wider than the screen", 1024, 740, 3, 4, 1, 4, 1024, 284, 2, 1004, 109, 1, SB::horizontal, 1004},
        {"wider and longer", 1024, 400, 40, 4, 1, 14, 1024, 394, 2, 1004, 273, 1, SB::both, 1004},
        // Under both bars 11 rows show: the last row is scrolled in below top row 29.
        {"wider and longer, last chosen", 1024, 400, 40, 4, 40, 14, 1024, 394, 2, 1004, 273, 30, SB::both, 1004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        work_area(c.wa_w, c.wa_h);
        const std::uint8_t width = static_cast<std::uint8_t>(41 * c.columns - 1);
        make_table(c.columns == 1 ? 50 : width, c.columns == 1 ? TableSeparators{} : columns_of_40(c.columns),
                   numbered(c.rows));
        current_slot(ctx()).current_row = static_cast<std::uint16_t>(c.chosen);
        Tbtabfrm f(ctx(), true, false, false);
        EXPECT_EQ(f.visible_rows, c.visible);
        EXPECT_EQ(f.width(), c.form_w);
        EXPECT_EQ(f.height(), c.form_h);
        EXPECT_EQ(f.tab.left(), c.grid_l);
        EXPECT_EQ(f.tab.top(), 48);
        EXPECT_EQ(f.tab.width(), c.grid_w);
        EXPECT_EQ(f.tab.height(), c.grid_h);
        EXPECT_EQ(f.tab.scroll_bars(), c.bars);
        EXPECT_EQ(f.tab.row(), c.chosen);
        EXPECT_EQ(f.tab.top_row(), c.top);
        EXPECT_EQ(f.tab.row_count(), c.rows + 1);
        EXPECT_EQ(f.tab.fixed_rows(), 1);
        // Centred on the work area.
        EXPECT_EQ(f.left(), (c.wa_w - c.form_w) / 2);
        EXPECT_EQ(f.top(), (c.wa_h - c.form_h) / 2);
        // The grid's width is fitted once, when its last column is first drawn.
        EXPECT_TRUE(f.width_pending);
        forms::RecordingCanvas canvas;
        f.tab.paint(canvas);
        EXPECT_FALSE(f.width_pending);
        EXPECT_EQ(f.tab.width(), c.grid_w_after_paint);
        close_table(ctx());
    }
}

TEST_F(TableView, ButtonsFollowAWideGrid) {
    make_table(122, columns_of_40(3), numbered(2));
    Tbtabfrm f(ctx(), true, false, false);
    ASSERT_GT(f.tab.width(), 810);
    EXPECT_EQ(f.button_ende.left(), 2 + 196);
    EXPECT_EQ(f.button_druck.left(), 2 + 348);
    EXPECT_EQ(f.button_hilfe.left(), 2 + 500);
    EXPECT_EQ(f.button_mail.left(), 2 + 36);
    EXPECT_EQ(f.button_db.left(), 2 + 652);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(f.tab.col_width(c), 324);
}

// ---- texts ----

TEST_F(TableView, HeadingAndRowTextsFollowTheirRules) {
    // Two columns: 1..9 and 11..20 (separator at 10, table width 20).
    TableSeparators seps{};
    seps[0] = 10;
    make_table(20, seps,
               {{"a~b~c"}, {std::string("x\xB3y") + "\xDD\xDD"}, {"~~~"}},
               std::string("K~o~p\xB3" "f\xB3" "..Spalte2~"));
    Tbtabfrm f(ctx(), true, false, false);
    const auto& g = f.tab;
    ASSERT_EQ(g.col_count(), 2);
    // Heading: only the first "~" and the first 0xB3 become blanks.
    EXPECT_EQ(g.cell(0, 0), "     K o~p f\xB3.");
    EXPECT_EQ(g.cell(1, 0), "Spalte2~");
    // Rows: the first "~" only; every 0xB3 a blank, every 0xDD "_"; the
    // record number + 1 in front, five wide.
    EXPECT_EQ(g.cell(0, 1), "    1a b~c    ");
    EXPECT_EQ(g.cell(0, 2), "    2x y__    ");
    EXPECT_EQ(g.cell(0, 3), "    3 ~~      ");
    EXPECT_EQ(g.cell(1, 3), "          ");  // characters 11..20
    // The hidden number is never drawn.
    forms::RecordingCanvas canvas;
    f.tab.paint(canvas);
    std::vector<std::string> drawn;
    for (const auto& op : canvas.ops)
        if (op.kind == forms::RecordingCanvas::Op::draw_text && op.col == 0) drawn.push_back(op.text);
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[0], "K o~p f\xB3.");
    EXPECT_EQ(drawn[1], "a b~c    ");
    for (const auto& op : canvas.ops)
        if (op.kind == forms::RecordingCanvas::Op::draw_text && op.row == 1 && op.col == 0) {
            EXPECT_EQ(op.x, 1);
            EXPECT_EQ(op.y, 20 + 2);
        }
}

// ---- colours and styles (as the transcript shows them) ----

TEST_F(TableView, RowsAreDrawnInTheirColoursAndStyles) {
    make_table(10, TableSeparators{},
               {
                   {"navy", "2", "6"},                      // 1
                   {"rot", "3", "7"},                       // 2: selected, stays red
                   {"weiss", "5", "1"},                     // 3
                   {"maroon", "8", "x"},                    // 4: unknown background → white
                   {"erbt", "x", "9"},                      // 5: unknown text code keeps maroon
                   {"kursiv", "1", "4", false, true},       // 6
                   {"beides", "1", "4", true, true},        // 7: struck out only
                   {"gruen", "9", "3", true, false},        // 8
               });
    current_slot(ctx()).current_row = 2;
    user().click("button_ende");
    show_table(ctx(), 0, 1, 0, 0);
    const char* expected[] = {
        "    1 drawn: \"navy      \" navy/yellow",
        "    2 drawn: \"rot       \" red/highlight",
        "    3 drawn: \"weiss     \" white/black",
        "    4 drawn: \"maroon    \" maroon/white",
        "    5 drawn: \"erbt      \" maroon/green",
        "    6 drawn: \"kursiv    \" black/white italic",
        "    7 drawn: \"beides    \" black/white struck",
        "    8 drawn: \"gruen     \" green/red struck",
    };
    for (const char* line : expected) EXPECT_TRUE(transcript().contains(line)) << line << "\n" << transcript().text();
    EXPECT_TRUE(transcript().contains("  grid tab 1x9 row 2 top 1 left 0 bars none"));
}

TEST_F(TableView, TheSelectionKeepsItsColoursExceptForRed) {
    make_table(10, TableSeparators{}, {{"a", "2", "6"}, {"b", "9", "7"}});
    current_slot(ctx()).current_row = 1;
    user().click("button_ende");
    show_table(ctx(), 0, 1, 0, 0);
    // The selection's white on the highlight, not navy on yellow.
    EXPECT_TRUE(transcript().contains("    1 drawn: \"a         \" white/highlight")) << transcript().text();
    EXPECT_TRUE(transcript().contains("    2 drawn: \"b         \" green/skyblue"));
}

TEST_F(TableView, WithoutChooserModeTheCodesApplyToTheCurrentCellToo) {
    make_table(10, TableSeparators{}, {{"a", "2", "6"}});
    user().click("button_ende");
    show_table(ctx(), 0, 0, 0, 0);
    EXPECT_TRUE(transcript().contains("    1 drawn: \"a         \" navy/yellow")) << transcript().text();
    EXPECT_TRUE(transcript().contains("  focus button_ende"));
}

TEST_F(TableView, EveryPaintReadsTheRowAgain) {
    make_table(10, TableSeparators{}, {{"a", "2", "6"}, {"b", "2", "6"}});
    Tbtabfrm f(ctx(), true, false, false);
    f.tab.set_row(2);
    auto colour_of_row1 = [&] {
        forms::RecordingCanvas canvas;
        f.tab.paint(canvas);
        for (const auto& op : canvas.ops)
            if (op.kind == forms::RecordingCanvas::Op::draw_text && op.row == 1) return op.font.color;
        return forms::Color{1, 2, 3};
    };
    EXPECT_EQ(colour_of_row1(), forms::colors::navy);
    // Another writer changes the first record's text code underneath.
    base::TTableRow r = st().table_row;
    r.text_color = "8";
    std::uint8_t image[177];
    r.encode(image);
    std::uint32_t done = 0;
    ASSERT_EQ(sys().seek(st().table_file, 0), 0);
    ASSERT_EQ(sys().write(st().table_file, image, 1, done), 0);
    EXPECT_EQ(colour_of_row1(), forms::colors::maroon);
}

// ---- choosing and leaving ----

TEST_F(TableView, EnterOrADoubleClickChoosesARow) {
    struct Case {
        const char* what;
        bool dbl;
        int row;
    };
    for (const Case c : {Case{"enter", false, 3}, Case{"double click", true, 2}}) {
        SCOPED_TRACE(c.what);
        make_table(20, TableSeparators{}, numbered(4));
        user().choose_row("tab", c.row, c.dbl);
        EXPECT_EQ(show_table(ctx(), 0, 1, 0, 0), 1);
        EXPECT_EQ(st().answer_key, 13);
        EXPECT_EQ(st().row_chosen, 1);
        EXPECT_EQ(current_slot(ctx()).current_row, c.row);
        EXPECT_EQ(st().table_row.key, 100 + c.row) << transcript().text();  // record row - 1
        EXPECT_EQ(st().table_row.text.view().substr(0, 7), "Zeile " + std::to_string(c.row));
        EXPECT_EQ(st().help_number, 962);
        close_table(ctx());
    }
}

TEST_F(TableView, BeendenOrTheCloseBoxLeaveWithoutAChoice) {
    for (bool close_box : {false, true}) {
        SCOPED_TRACE(close_box);
        make_table(20, TableSeparators{}, numbered(3));
        current_slot(ctx()).current_row = 2;
        user().select_row("tab", 3);
        if (close_box) user().close();
        else user().click("button_ende");
        st().table_row.key = -7;
        EXPECT_EQ(show_table(ctx(), 0, 1, 0, 0), 0);
        EXPECT_EQ(st().answer_key, 27);
        EXPECT_EQ(st().row_chosen, 0);
        EXPECT_EQ(current_slot(ctx()).current_row, 2);
        close_table(ctx());
    }
}

TEST_F(TableView, OutsideChooserModeEnterAndDoubleClickDoNothing) {
    make_table(20, TableSeparators{}, numbered(3));
    user().select_row("tab", 2).key(forms::vk::enter).choose_row("tab", 3, true).click("button_ende");
    EXPECT_EQ(show_table(ctx(), 0, 0, 0, 0), 0);
    EXPECT_EQ(st().answer_key, 27);
    EXPECT_EQ(current_slot(ctx()).current_row, 1);
    EXPECT_EQ(st().help_number, 0);
    EXPECT_TRUE(transcript().contains("close Tbtabfrm"));
}

TEST_F(TableView, TheWheelNeverScrolls) {
    make_table(20, TableSeparators{}, numbered(40));
    work_area(1024, 400);
    current_slot(ctx()).current_row = 5;
    user().wheel("tab", true).wheel("tab", true).wheel("tab", false).key(forms::vk::down).click("button_ende");
    show_table(ctx(), 0, 1, 0, 0);
    const auto& lines = transcript().lines();
    std::vector<std::string> moves;
    for (const auto& l : lines)
        if (l.rfind("  grid tab row", 0) == 0) moves.push_back(l);
    // Only the arrow key moved the selection.
    ASSERT_EQ(moves.size(), 1u) << transcript().text();
    EXPECT_EQ(moves[0], "  grid tab row 6 top 5 left 0");
    EXPECT_TRUE(transcript().contains("  grid tab 1x41 row 5 top 5 left 0 bars vertical"));
}

TEST_F(TableView, HelpByF1OrTheHelpButton) {
    make_table(20, TableSeparators{}, numbered(2));
    st().help_insert = "X";
    user().f1().in("Thilfefrm").close().click("button_hilfe").in("Thilfefrm").close().click("button_ende");
    show_table(ctx(), 0, 1, 0, 0);
    int helps = 0;
    for (const auto& l : transcript().lines()) helps += l == "show Thilfefrm \"Hilfe (962)\"";
    EXPECT_EQ(helps, 2) << transcript().text();
    EXPECT_TRUE(transcript().contains("text StaticText1 \"Tabelle X\\r"));
}

TEST_F(TableView, OnlyBeendenDruckenAndHilfeAreShown) {
    make_table(20, TableSeparators{}, numbered(2));
    Tbtabfrm f(ctx(), true, false, false);
    EXPECT_TRUE(f.button_ende.visible());
    EXPECT_TRUE(f.button_druck.visible());
    EXPECT_FALSE(f.button_druck.enabled());
    EXPECT_TRUE(f.button_hilfe.visible());
    EXPECT_FALSE(f.button_db.visible());
    EXPECT_FALSE(f.button_mail.visible());
    EXPECT_FALSE(f.button_extra.visible());
    EXPECT_EQ(f.button_ende.caption(), "&Schlie\xDF" "en");
    EXPECT_EQ(f.button_druck.caption(), "&Drucken");
    EXPECT_EQ(f.button_hilfe.caption(), "&Hilfe");
    EXPECT_EQ(f.caption(), "Einlesen");
    EXPECT_TRUE(f.key_preview());
    EXPECT_TRUE(f.tab.row_select());
    EXPECT_FALSE(f.tab.grid_lines());

    // Help 0 outside chooser mode: no help button; printing on: Drucken enabled.
    st().help_number = 0;
    Tbtabfrm g(ctx(), false, true, true);
    EXPECT_FALSE(g.button_hilfe.enabled());
    EXPECT_TRUE(g.button_druck.enabled());
    EXPECT_FALSE(g.key_preview());
    EXPECT_FALSE(g.tab.row_select());
    EXPECT_TRUE(g.tab.grid_lines());
}

TEST_F(TableView, AnEmptyTableOpensNoWindow) {
    open_table(ctx(), 20, TableSeparators{}, "leer");
    st().row_chosen = 1;
    user().enter();
    EXPECT_EQ(show_table(ctx(), 0, 1, 0, 0), 0);
    EXPECT_EQ(st().row_chosen, 0);
    EXPECT_TRUE(transcript().contains("message \"\" \"Keine Information vorhanden\""));
    EXPECT_FALSE(transcript().contains("Tbtabfrm"));
}

TEST_F(TableView, AShortWorkFileIsReportedWithItsPlace) {
    make_table(20, TableSeparators{}, numbered(3));
    fs::resize_file(work_file(1), 2 * 177);  // the third row is gone
    user().enter();
    EXPECT_THROW(show_table(ctx(), 0, 1, 0, 0), platform::ProcessExit);
    EXPECT_TRUE(transcript().contains("Dateifehler  104:100")) << transcript().text();
}

TEST_F(TableView, AWorkFileShortenedUnderTheOpenViewIsReportedWhereItIsRead) {
    struct Case {
        const char* what;
        const char* report;
    };
    const Case cases[] = {{"paint", "Dateifehler  102:100"},
                          {"enter", "Dateifehler  108:100"},
                          {"double click", "Dateifehler  106:100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        transcript().clear();
        make_table(20, TableSeparators{}, numbered(3));
        Tbtabfrm f(ctx(), true, false, false);
        f.tab.set_row(3);
        fs::resize_file(work_file(1), 2 * 177);
        user().enter();
        const std::string what = c.what;
        EXPECT_THROW(
            {
                if (what == "paint") {
                    forms::RecordingCanvas canvas;
                    f.tab.paint(canvas);
                } else if (what == "enter") {
                    char key = '\r';
                    f.FormKeyPress(key);
                } else {
                    f.tabDblClick();
                }
            },
            platform::ProcessExit);
        EXPECT_TRUE(transcript().contains(c.report)) << transcript().text();
        EXPECT_EQ(st().row_chosen, 0);
        close_table(ctx());
    }
}

}  // namespace
}  // namespace common::testing
